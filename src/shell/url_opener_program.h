// The URL opener of POSIX desktops: a program (xdg-open) with the URL as its
// last argument, started as a child of its own.
#pragma once

#include "shell/url_opener.h"

#include <string>
#include <vector>

namespace fok {

// Runs `command` plus the URL as an argument vector, never through a shell.
// The child starts with every signal at its default and none blocked,
// whatever this process ignores (SIGPIPE) or a thread of it blocks, and with
// no descriptor of ours but the standard streams: the browser it starts must
// not inherit a watcher's settings, nor keep files of ours open. A thread of ours
// waits for the child so that it never lingers as a zombie. A program that
// cannot start is not reported, as a browser that fails is not.
class ProgramUrlOpener final : public UrlOpener {
public:
    explicit ProgramUrlOpener(std::vector<std::string> command);
    void open_url(const std::string& url) override;

private:
    std::vector<std::string> command_;
};

}  // namespace fok
