// Opens a web page in the default browser. Real: the desktop's opener
// program (xdg-open) or, on Windows, the system's shell; tests record what
// was opened.
#pragma once

#include <memory>
#include <string>

namespace fok {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open_url(const std::string& url) = 0;
};

// The system's opener, one implementation per platform family.
std::unique_ptr<UrlOpener> make_system_url_opener();

}  // namespace fok
