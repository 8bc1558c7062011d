// Desktop test helpers: child processes, environment, X windows, keys.
#include "e2e/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace fok::e2e {

ToolRun run_tool(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ToolRun run;
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            run.out.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "fok-e2e-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool map_german_letters() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    const KeySym letters[][2] = {{XK_adiaeresis, XK_Adiaeresis},
                                 {XK_odiaeresis, XK_Odiaeresis},
                                 {XK_udiaeresis, XK_Udiaeresis},
                                 {XK_ssharp, XK_ssharp}};
    int next = max_code;
    bool ok = map != nullptr;
    for (const auto& pair : letters) {
        if (!ok) break;
        if (XKeysymToKeycode(display, pair[0]) != 0 && XKeysymToKeycode(display, pair[1]) != 0) continue;
        // A key code without any symbol is free.
        auto is_free = [&](int code) {
            for (int i = 0; i < per_code; ++i) {
                if (map[(code - min_code) * per_code + i] != NoSymbol) return false;
            }
            return true;
        };
        while (next >= min_code && !is_free(next)) --next;
        if (next < min_code) {
            ok = false;
            break;
        }
        KeySym syms[2] = {pair[0], pair[1]};
        XChangeKeyboardMapping(display, next, 2, syms, 1);
        --next;
    }
    XSync(display, False);
    if (map != nullptr) XFree(map);
    XCloseDisplay(display);
    return ok;
}

struct TestWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
};

TestWindow::TestWindow(const std::string& title) : impl_(new Impl) {
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr) throw std::runtime_error("no X display");
    Display* d = impl_->display;
    impl_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 50, 300, 200, 0, 0, 0x336699);
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, impl_->window, net_wm_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(d, impl_->window);
    XSync(d, False);
}

TestWindow::~TestWindow() {
    XDestroyWindow(impl_->display, impl_->window);
    XCloseDisplay(impl_->display);
    delete impl_;
}

std::string TestWindow::id() const {
    return std::to_string(impl_->window);
}

std::string wait_for_window(const std::string& title_regex, int seconds) {
    const ToolRun r = run_tool(
        {"timeout", std::to_string(seconds), "xdotool", "search", "--sync", "--onlyvisible", "--name", title_regex});
    return r.out.substr(0, r.out.find('\n'));
}

std::string wait_for_window_of(pid_t pid, const std::string& title_regex, int seconds) {
    const ToolRun r = run_tool({"timeout", std::to_string(seconds), "xdotool", "search", "--sync", "--all",
                                "--onlyvisible", "--pid", std::to_string(pid), "--name", title_regex});
    return r.out.substr(0, r.out.find('\n'));
}

std::vector<std::string> visible_windows(const std::string& title_regex) {
    const ToolRun r = run_tool({"xdotool", "search", "--onlyvisible", "--name", title_regex});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

namespace {

pid_t spawn(std::vector<std::string> args, int out_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 3);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end_process(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

PrivateDesktop::PrivateDesktop() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Xvfb writes its display number to fd 3 once it listens.
    xvfb_ = spawn(
        {"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24", "+extension", "GLX"},
        fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) return;
    display_.emplace("DISPLAY", ":" + number);
    openbox_ = spawn({"openbox", "--sm-disable"});
    // Ready once openbox manages windows, as scripts/with-xvfb waits for it:
    // a window mapped while it still starts up can stay unmapped for good.
    const char* source_dir = std::getenv("FOK_SOURCE_DIR");
    ready_ = source_dir != nullptr && run_tool({std::string(source_dir) + "/scripts/x11-wm-ready", "10"}).status == 0;
}

void PrivateDesktop::end_server() {
    end_process(xvfb_);
    end_process(openbox_);
}

PrivateDesktop::~PrivateDesktop() {
    end_process(openbox_);
    end_process(xvfb_);
}

void activate(const std::string& window) {
    run_tool({"xdotool", "windowactivate", "--sync", window});
}

std::optional<Geometry> window_geometry(const std::string& window) {
    const ToolRun r = run_tool({"xdotool", "getwindowgeometry", "--shell", window});
    if (r.status != 0) return std::nullopt;
    Geometry g;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

ProgramProcess::ProgramProcess(const fs::path& program, const fs::path& working_dir, std::vector<std::string> extra_env,
                               bool keep_display, std::vector<std::string> launcher) {
    stderr_path_ = working_dir / ".stderr";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!keep_display && entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    for (auto& e : extra_env) env.push_back(std::move(e));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string cwd = working_dir.string();
    std::string err = stderr_path_.string();
    // Built before the fork: the child only calls what is safe there.
    std::vector<char*> argv;
    for (std::string& a : launcher) argv.push_back(a.data());
    argv.push_back(path.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 2);
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ProgramProcess::wait_exit(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::string ProgramProcess::stderr_text() const {
    return read_file(stderr_path_);
}

std::map<std::string, int> report_lines(const std::string& text) {
    std::map<std::string, int> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto sep = line.rfind(": ");
        if (sep == std::string::npos) continue;
        int h = 0;
        int m = 0;
        int s = 0;
        if (std::sscanf(line.c_str() + sep + 2, "%d:%d:%d", &h, &m, &s) != 3) continue;
        out[line.substr(0, sep)] = h * 3600 + m * 60 + s;
    }
    return out;
}

::testing::AssertionResult is_complete_report(const std::string& text) {
    if (text.rfind("Gesamtzeit: ", 0) != 0 || text.empty() || text.back() != '\n') {
        return ::testing::AssertionFailure() << "not a whole report:\n" << text;
    }
    const auto lines = report_lines(text);
    const auto line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines.size() != line_count) return ::testing::AssertionFailure() << "a line is not a report line:\n" << text;
    int sum = 0;
    for (const auto& [title, secs] : lines) {
        if (title != "Gesamtzeit") sum += secs;
    }
    const int total = lines.at("Gesamtzeit");
    if (sum > total + 1 || sum + static_cast<int>(lines.size()) < total) {
        return ::testing::AssertionFailure() << "the lines do not add up to the total:\n" << text;
    }
    return ::testing::AssertionSuccess();
}

fs::path program_path() {
    const char* dir = std::getenv("FOK_BINARY_DIR");
    return fs::path(dir != nullptr ? dir : ".") / "fokulator";
}

fs::path installed_program_path() {
    const char* prefix = std::getenv("FOK_INSTALL_PREFIX");
    if (prefix == nullptr || *prefix == '\0') return {};
    return fs::path(prefix) / "bin" / "fokulator";
}

void click_in_window(const std::string& window, int x, int y) {
    activate(window);
    run_tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run_tool({"xdotool", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

::testing::AssertionResult tick_check_box(const std::string& window, const Geometry& widget) {
    // The box is the square at the widget's left end; the tick is drawn in
    // the toolkit's check-mark blue (#4296FA), which nothing else in the box
    // comes near, hovered or pressed.
    const Geometry box{widget.x, widget.y, widget.height, widget.height};
    const auto tick_pixels = [&] {
        int n = 0;
        for (const std::uint32_t p : window_pixels(window, box)) {
            const std::uint32_t r = p >> 16 & 0xff;
            const std::uint32_t b = p & 0xff;
            if (b > 200 && r < 110) ++n;
        }
        return n;
    };
    if (window_pixels(window, box).empty())
        return ::testing::AssertionFailure() << "the window's pixels cannot be read";
    if (tick_pixels() != 0) return ::testing::AssertionFailure() << "the box showed a tick before the click";
    click_in_window(window, widget.x + widget.width / 2, widget.y + widget.height / 2);
    for (int i = 0; i < 50; ++i) {
        if (tick_pixels() >= 15) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "no tick in the box after the click at (" << widget.x + widget.width / 2
                                         << ", " << widget.y + widget.height / 2 << ")";
}

std::vector<std::uint32_t> window_pixels(const std::string& window, const Geometry& area) {
    std::vector<std::uint32_t> out;
    const auto size = window_geometry(window);
    if (!size) return out;
    const int x0 = std::max(0, area.x);
    const int y0 = std::max(0, area.y);
    const int x1 = std::min(size->width, area.x + area.width);
    const int y1 = std::min(size->height, area.y + area.height);
    if (x1 <= x0 || y1 <= y0) return out;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return out;
    const auto id = static_cast<Window>(std::stoul(window));
    // A window that went away or is not shown is an empty answer, not the
    // end of the test process (Xlib's default handler exits).
    XSync(display, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, id, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                              AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image != nullptr) {
        for (int y = 0; y < y1 - y0; ++y) {
            for (int x = 0; x < x1 - x0; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Scaled by each channel's mask, so any true-colour visual reads alike.
                const auto channel = [p](unsigned long mask) -> std::uint32_t {
                    if (mask == 0) return 0;
                    unsigned long v = p & mask;
                    while ((mask & 1UL) == 0) {
                        mask >>= 1;
                        v >>= 1;
                    }
                    return static_cast<std::uint32_t>(v * 255 / mask);
                };
                out.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                              channel(image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace fok::e2e
