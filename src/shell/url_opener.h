// Opens a web page in the default browser. Real: SDL through the shell;
// tests record what was opened.
#pragma once

#include <string>

namespace fok {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open_url(const std::string& url) = 0;
};

}  // namespace fok
