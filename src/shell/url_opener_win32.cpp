// Windows opens web pages through the shell (ShellExecuteW inside SDL); no
// signals there for a child to inherit.
#include "shell/url_opener.h"

#include <SDL.h>

#include <memory>

namespace fok {
namespace {

class ShellExecuteUrlOpener final : public UrlOpener {
public:
    void open_url(const std::string& url) override {
        // A failure to open the browser is not reported.
        (void)SDL_OpenURL(url.c_str());
    }
};

}  // namespace

std::unique_ptr<UrlOpener> make_system_url_opener() {
    return std::make_unique<ShellExecuteUrlOpener>();
}

}  // namespace fok
