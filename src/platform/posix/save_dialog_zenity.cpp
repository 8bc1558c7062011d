// The save dialog on Linux desktops: zenity (GTK), else kdialog (KDE), run as a
// child process with an argument vector; the chosen path comes on its stdout.
// Touches no static object, so a worker still waiting here at exit is safe.
#include "platform/save_dialog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fok {
namespace {

// Why there is no dialog, completing "Kein Speicherdialog verfügbar: ".
constexpr const char* k_install_hint = "bitte zenity oder kdialog installieren";

// How often a dialog whose pipe stays open is checked for having exited:
// something it started may still hold its stdout.
constexpr int k_exit_check_ms = 250;

// The first executable called `name` in PATH, searched here rather than by
// the spawn call so that "not installed" is told apart from "failed".
std::optional<std::string> find_in_path(std::string_view name) {
    const char* env = std::getenv("PATH");
    const std::string_view dirs = (env != nullptr && *env != '\0') ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        // An empty PATH entry means the current folder. Built by appending:
        // GCC 12 warns falsely (-Wrestrict) on assigning a literal here.
        std::string candidate(end > start ? dirs.substr(start, end - start) : std::string_view("."));
        candidate += '/';
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct ChildEnd {
    enum class How { exited, killed, unknown };
    How how = How::unknown;    // unknown: reaped by someone else, no status
    int status = 0;            // exit code or signal number
    bool ended_by_us = false;  // our cancellation sent it SIGTERM
    std::string output;
};

// Reads what is left once the child is known to be gone.
void drain(int fd, std::string& out) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

bool child_has_exited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Starts `program` with `args`, stdin from /dev/null and stdout into a pipe,
// and waits for it. None when it could not be started. While it runs,
// cancelling sends it SIGTERM.
std::optional<ChildEnd> run_child(const std::string& program, std::vector<std::string> args, Cancellation& cancel) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 1);
    // The GUI's threads may block or ignore signals; the dialog must not
    // inherit that, or SIGTERM would not end it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    write_end.reset();

    // Until the child is reaped its pid cannot be reused, so the signal can
    // only ever reach this child. The flag outlives the registration:
    // clear() below waits for a cancel in progress.
    std::atomic<bool> sent_term{false};
    cancel.on_cancel([pid, &sent_term] {
        sent_term = true;
        ::kill(pid, SIGTERM);
    });

    ChildEnd end;
    char buf[4096];
    pollfd p{read_end.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, k_exit_check_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (child_has_exited(pid)) {
                drain(read_end.get(), end.output);
                break;
            }
            continue;
        }
        const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
        if (n > 0) {
            end.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }

    // Wait without reaping, drop the cancellation (it waits for a kill in
    // progress), and only then let the pid go.
    siginfo_t info{};
    int rc = 0;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    cancel.clear();
    end.ended_by_us = sent_term;
    if (rc != 0) {
        // Someone else reaped it (SIGCHLD ignored process-wide): no status.
        end.how = ChildEnd::How::unknown;
        return end;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end.how = info.si_code == CLD_EXITED ? ChildEnd::How::exited : ChildEnd::How::killed;
    end.status = info.si_status;
    return end;
}

class ChildSaveDialog final : public SaveDialog {
public:
    SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) override {
        if (cancel.cancelled()) return {SaveDialogResult::Kind::cancelled, {}};

        struct Candidate {
            const char* name;
            std::vector<std::string> args;
        };
        // zenity's filter is "NAME | PATTERN" in one argument; kdialog's the
        // Qt form "NAME (PATTERN)".
        const Candidate candidates[] = {
            {"zenity",
             {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=" + suggested_name,
              "--file-filter=Text | *.txt"}},
            {"kdialog", {"kdialog", "--getsavefilename", suggested_name, "Text (*.txt)"}},
        };
        for (const Candidate& c : candidates) {
            const std::optional<std::string> program = find_in_path(c.name);
            if (!program) continue;
            const std::optional<ChildEnd> end = run_child(*program, c.args, cancel);
            if (!end) continue;  // found but would not start: try the next one
            return interpret(c.name, *end);
        }
        return {SaveDialogResult::Kind::unavailable, k_install_hint};
    }

private:
    // Exit 0 with a path is a pick. Exit 1 is the user's cancel (zenity and
    // kdialog agree on it), and so is an end we brought about ourselves:
    // nobody waits for that answer. Anything else the user should hear
    // about, not mistake for their own cancel: zenity's 5 (its timeout) or
    // 255 (an error), a kill we did not send, exit 0 without a path.
    static SaveDialogResult interpret(const char* program, const ChildEnd& end) {
        std::string path = end.output;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        const bool exited = end.how == ChildEnd::How::exited;
        if (exited && end.status == 0 && !path.empty()) {
            return {SaveDialogResult::Kind::picked, std::move(path)};
        }
        if ((exited && end.status == 1) || end.ended_by_us) return {SaveDialogResult::Kind::cancelled, {}};
        std::string why = program;
        switch (end.how) {
            case ChildEnd::How::exited:
                why += ", Exit-Code " + std::to_string(end.status);
                if (end.status == 0) why += " ohne Dateinamen";
                break;
            case ChildEnd::How::killed:
                why += ", durch Signal " + std::to_string(end.status) + " beendet";
                break;
            case ChildEnd::How::unknown:
                why += ", Ende unbekannt";
                break;
        }
        return {SaveDialogResult::Kind::failed, std::move(why)};
    }
};

}  // namespace

std::shared_ptr<SaveDialog> make_save_dialog() {
    return std::make_shared<ChildSaveDialog>();
}

}  // namespace fok
