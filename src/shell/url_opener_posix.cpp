// The desktop's opener program for web pages, started with posix_spawn.
#include "platform/posix/child_spawn.h"
#include "platform/thread.h"
#include "shell/url_opener_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

extern char** environ;

namespace fok {

ProgramUrlOpener::ProgramUrlOpener(std::vector<std::string> command) : command_(std::move(command)) {}

void ProgramUrlOpener::open_url(const std::string& url) {
    if (command_.empty()) return;
    std::vector<std::string> args = command_;
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The browser keeps our standard streams (where it says what went
    // wrong) and nothing else of ours.
    const ChildSpawn setup;
    if (setup.error() != 0) return;
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    if (failed != 0) return;

    try {
        start_thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until we exit.
    }
}

std::unique_ptr<UrlOpener> make_system_url_opener() {
    return std::make_unique<ProgramUrlOpener>(std::vector<std::string>{"xdg-open"});
}

}  // namespace fok
