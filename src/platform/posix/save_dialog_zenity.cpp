// The save dialog on Linux desktops: zenity (GTK), else kdialog (KDE), run as a
// child process with an argument vector; the chosen path comes on its stdout,
// and what it says on stderr tells a dialog that could not reach the display
// from the user's cancel (both exit with 1).
// Touches no static object, so a worker still waiting here at exit is safe.
#include "platform/save_dialog.h"

#include "platform/posix/child_spawn.h"
#include "platform/posix/dialog_reply.h"

#include "utils/utf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fok {
namespace {

// Why there is no dialog at all.
constexpr const char* k_none_installed = "weder zenity noch kdialog ist installiert";

// How often a dialog whose pipes stay open is checked for having exited
// (something it started may still hold them), where the kernel cannot tell
// us at once.
constexpr int k_exit_check_ms = 250;

// A dialog that does not end on our SIGTERM (the program is closing) gets
// SIGKILL after this long, counted from the SIGTERM; the program's end waits
// for that, so that it never outlives us on screen.
constexpr std::chrono::milliseconds k_kill_grace = k_save_dialog_kill_grace;

// What is kept of the child's output; the rest is read and dropped, so a
// chatty child neither blocks on a full pipe nor fills our memory. A path is
// far shorter than the reply limit (PATH_MAX is 4096 bytes).
constexpr std::size_t k_reply_limit = 64 * 1024;
constexpr std::size_t k_errors_limit = 16 * 1024;
// After the child is gone, at most this much more is read from pipes that
// something it left behind may still be writing to.
constexpr std::size_t k_drain_limit = 256 * 1024;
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

// Output kept up to a limit; whatever comes beyond it is counted as too much.
struct Capture {
    explicit Capture(std::size_t most) : limit(most) {}
    std::size_t limit;
    std::string text;
    bool overflow = false;

    void add(const char* data, std::size_t n) {
        const std::size_t room = limit - text.size();
        if (n > room) {
            overflow = true;
            n = room;
        }
        text.append(data, n);
    }
};

struct ChildEnd {
    DialogEnd::How how = DialogEnd::How::unknown;
    int status = 0;
    bool ended_by_us = false;
    Capture output{k_reply_limit};
    Capture errors{k_errors_limit};

    DialogEnd reply() const { return {how, status, ended_by_us, output.text, output.overflow, errors.text}; }
};

// Why a child could not be started.
struct StartFailure {
    int error = 0;
};

// One pipe from the child, read as it comes; the descriptor is owned
// elsewhere.
struct Stream {
    int fd;
    Capture* into;
    bool open = true;

    // False at end of file or on an error that will not pass.
    bool read_some() {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into->add(buf, static_cast<std::size_t>(n));
            return true;
        }
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    }
};

// Reads what is left once the child is known to be gone, up to `budget`
// bytes: something it started may still be writing.
void drain(Stream& s, std::size_t& budget) {
    if (!s.open) return;
    ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    while (budget > 0) {
        const ssize_t n = ::read(s.fd, buf, std::min(sizeof buf, budget));
        if (n > 0) {
            s.into->add(buf, static_cast<std::size_t>(n));
            budget -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// Also true when the child is no longer ours to wait for (SIGCHLD ignored
// process-wide reaps it at once): waiting on would never end.
bool child_has_exited(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// A descriptor that becomes readable when the child exits; -1 where the
// kernel has none (before Linux 5.3), and the exit is then checked by time.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Starts `program` with `args`, stdin from /dev/null and stdout and stderr
// into pipes of ours, and waits for it. While it runs, cancelling sends it
// SIGTERM, and SIGKILL if that is not enough.
std::variant<ChildEnd, StartFailure> run_child(const std::string& program, std::vector<std::string> args,
                                               Cancellation& cancel) {
    int out_fds[2];
    if (::pipe2(out_fds, O_CLOEXEC) != 0) return StartFailure{errno};
    Fd out_read(out_fds[0]);
    Fd out_write(out_fds[1]);
    int err_fds[2];
    if (::pipe2(err_fds, O_CLOEXEC) != 0) return StartFailure{errno};
    Fd err_read(err_fds[0]);
    Fd err_write(err_fds[1]);

    const ChildSpawn setup({true, out_write.get(), err_write.get()});
    if (setup.error() != 0) return StartFailure{setup.error()};

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
        rc != 0) {
        return StartFailure{rc};
    }
    out_write.reset();
    err_write.reset();
    Fd pidfd(open_pidfd(pid));

    // Until the child is reaped its pid cannot be reused, so the signal can
    // only ever reach this child. The flag outlives the registration:
    // clear() below waits for a cancel in progress. The time of the SIGTERM
    // is stored before the flag is set.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> sent_term{false};
    std::atomic<Clock::rep> term_at{0};
    cancel.on_cancel([pid, &sent_term, &term_at] {
        term_at = Clock::now().time_since_epoch().count();
        sent_term = true;
        ::kill(pid, SIGTERM);
    });

    ChildEnd end;
    Stream streams[2] = {{out_read.get(), &end.output}, {err_read.get(), &end.errors}};
    bool killed_hard = false;
    for (;;) {
        // Nothing wakes the wait below when the SIGTERM goes out, so the
        // wait after it ends at the kill's time, not the next check's.
        int timeout_ms = k_exit_check_ms;
        if (sent_term && !killed_hard) {
            const Clock::time_point kill_at = Clock::time_point(Clock::duration(term_at.load())) + k_kill_grace;
            const Clock::time_point now = Clock::now();
            if (now >= kill_at) {
                ::kill(pid, SIGKILL);
                killed_hard = true;
            } else {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(kill_at - now).count();
                timeout_ms = static_cast<int>(std::min<long long>(timeout_ms, left));
            }
        }
        pollfd p[3];
        nfds_t n = 0;
        for (Stream& s : streams) p[n++] = {s.open ? s.fd : -1, POLLIN, 0};
        p[n++] = {pidfd.get(), POLLIN, 0};
        const int ready = ::poll(p, n, timeout_ms);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < 2; ++i) {
            if (streams[i].open && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                streams[i].open = streams[i].read_some();
            }
        }
        const bool exited = pidfd.get() >= 0 ? (ready > 0 && (p[2].revents & POLLIN) != 0) : child_has_exited(pid);
        if (exited || (!streams[0].open && !streams[1].open && child_has_exited(pid))) break;
    }
    std::size_t budget = k_drain_limit;
    for (Stream& s : streams) drain(s, budget);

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
        end.how = DialogEnd::How::unknown;
        return end;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end.how = info.si_code == CLD_EXITED ? DialogEnd::How::exited : DialogEnd::How::killed;
    end.status = info.si_status;
    return end;
}

// True when a local socket answers at `path` (a leading '@' names an
// abstract socket). A full backlog still means someone is there.
bool socket_answers(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (path.front() == '@') addr.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // cannot tell: assume it is there
    int rc = 0;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size()));
    } while (rc != 0 && errno == EINTR);
    const bool answers = rc == 0 || errno == EAGAIN;
    ::close(fd);
    return answers;
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether the dialog had a display to show itself on, looked at after it
// ended with 1 and said nothing: GDK exits that way, silently, when its X
// server goes away under a shown dialog. None when there was one (or we
// cannot tell, as for a display over the network); otherwise what the
// dialog was pointed at, for the user.
std::optional<std::string> no_display_reached() {
    const std::string backend = env_or_empty("GDK_BACKEND");
    const bool any = backend.empty() || backend.find('*') != std::string::npos;
    const bool wayland_allowed = any || backend.find("wayland") != std::string::npos;
    const bool x11_allowed = any || backend.find("x11") != std::string::npos;
    const std::string wayland = env_or_empty("WAYLAND_DISPLAY");
    const std::string x11 = env_or_empty("DISPLAY");

    if (wayland_allowed && !wayland.empty()) {
        const std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
        if (wayland.front() == '/' || !runtime.empty()) {
            if (socket_answers(wayland.front() == '/' ? wayland : runtime + "/" + wayland)) return std::nullopt;
        }
    }
    if (x11_allowed && !x11.empty()) {
        if (x11.front() == '/') {
            if (socket_answers(x11)) return std::nullopt;
        } else {
            const std::size_t colon = x11.rfind(':');
            const std::string host = colon == std::string::npos ? x11 : x11.substr(0, colon);
            if (colon == std::string::npos || (!host.empty() && host != "unix")) return std::nullopt;
            std::string number = x11.substr(colon + 1);
            number = number.substr(0, number.find('.'));
            const std::string socket = "/tmp/.X11-unix/X" + number;
            if (socket_answers("@" + socket) || socket_answers(socket)) return std::nullopt;
        }
    }
    std::string named;
    if (wayland_allowed && !wayland.empty()) named = "WAYLAND_DISPLAY=" + wayland;
    if (x11_allowed && !x11.empty()) named += (named.empty() ? "" : ", ") + ("DISPLAY=" + x11);
    if (named.empty()) return std::string("keine Anzeige erreichbar");
    return "keine Anzeige erreichbar (" + utf8_for_display(named) + ")";
}

class ChildSaveDialog final : public SaveDialog {
public:
    SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) override {
        if (cancel.cancelled()) return {};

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
        std::optional<std::string> not_started;
        for (const Candidate& c : candidates) {
            const std::optional<std::string> program = find_in_path(c.name);
            if (!program) continue;
            auto run = run_child(*program, c.args, cancel);
            if (const auto* start = std::get_if<StartFailure>(&run)) {
                // Found but would not start: try the next one, and say so if
                // none does.
                if (!not_started) {
                    not_started = std::string(c.name) + " ließ sich nicht starten (" +
                                  std::generic_category().message(start->error) + ")";
                }
                continue;
            }
            return interpret_dialog_end(c.name, std::get<ChildEnd>(run).reply(), no_display_reached);
        }
        SaveDialogResult none;
        none.kind = SaveDialogResult::Kind::unavailable;
        none.reason = not_started.value_or(k_none_installed);
        return none;
    }
};

}  // namespace

std::shared_ptr<SaveDialog> make_save_dialog() {
    return std::make_shared<ChildSaveDialog>();
}

// The worker only waits on a child here; the process's end unloads nothing it
// runs in.
bool save_dialog_holds_process() {
    return false;
}

void end_process_past_dialog(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace fok
