// fok-wayland-cut-proxy <socket-name>: a Wayland socket in $XDG_RUNTIME_DIR
// that passes every client through to the real compositor
// ($WAYLAND_DISPLAY), file descriptors included, until SIGUSR1 cuts all the
// connections open at that moment, as a compositor that drops its clients
// would. New clients are taken afterwards as before.
// Prints "ready" on stdout once listening and "cut <n>" on stderr per cut;
// SIGTERM or SIGINT ends it with status 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

// The kernel hands at most this many descriptors to one recvmsg.
constexpr std::size_t k_max_fds = 253;
constexpr std::size_t k_read_size = 16384;
// A side that does not read makes the proxy stop reading the other one
// soon, so the proxy hides little of a slow reader from the compositor.
constexpr std::size_t k_max_queued = 65536;

// What one recvmsg got: the descriptors travel with the first byte sent.
struct Chunk {
    std::vector<char> bytes;
    std::vector<int> fds;
};

struct Direction {
    std::deque<Chunk> queue;
    std::size_t offset = 0;  // of the front chunk, already sent
    std::size_t queued = 0;  // bytes
};

struct Pair {
    int fd[2];        // client, compositor; -1 once that side is gone
    Direction to[2];  // to[i]: waiting to be sent to fd[i]
};

void close_fds(std::vector<int>& fds) {
    for (int fd : fds) close(fd);
    fds.clear();
}

void drop(Direction& d) {
    for (Chunk& c : d.queue) close_fds(c.fds);
    d = Direction{};
}

// One side is gone: what was meant for it goes too. What the other side
// still has queued is delivered before the pair closes, as a protocol
// error sent just before the compositor hangs up must reach the client.
void lose(Pair& p, int i) {
    close(p.fd[i]);
    p.fd[i] = -1;
    drop(p.to[i]);
}

void close_pair(Pair& p) {
    for (int i = 0; i < 2; ++i) {
        if (p.fd[i] >= 0) lose(p, i);
        drop(p.to[i]);
    }
}

// The side still open of a pair being closed, -1 when neither is.
int survivor(const Pair& p) {
    if (p.fd[0] >= 0 && p.fd[1] >= 0) return 2;
    return p.fd[0] >= 0 ? 0 : p.fd[1] >= 0 ? 1 : -1;
}

// Moves what fd has into d; false once it is closed or failed.
bool receive(int fd, Direction& d) {
    Chunk c;
    c.bytes.resize(k_read_size);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * k_max_fds)];
    iovec iov{c.bytes.data(), c.bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    for (cmsghdr* h = CMSG_FIRSTHDR(&msg); h != nullptr; h = CMSG_NXTHDR(&msg, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(h));
        c.fds.insert(c.fds.end(), fds, fds + count);
    }
    // Lost descriptors would leave the stream out of step with them.
    if ((msg.msg_flags & MSG_CTRUNC) != 0 || (n == 0 && c.fds.empty())) {
        close_fds(c.fds);
        return false;
    }
    c.bytes.resize(static_cast<std::size_t>(n));
    d.queued += c.bytes.size();
    d.queue.push_back(std::move(c));
    return n > 0;
}

// Sends what d holds to fd as far as fd takes it; false when fd failed.
bool send_queued(int fd, Direction& d) {
    while (!d.queue.empty()) {
        Chunk& c = d.queue.front();
        iovec iov{c.bytes.data() + d.offset, c.bytes.size() - d.offset};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * k_max_fds)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (!c.fds.empty()) {
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * c.fds.size());
            cmsghdr* h = CMSG_FIRSTHDR(&msg);
            h->cmsg_level = SOL_SOCKET;
            h->cmsg_type = SCM_RIGHTS;
            h->cmsg_len = CMSG_LEN(sizeof(int) * c.fds.size());
            std::memcpy(CMSG_DATA(h), c.fds.data(), sizeof(int) * c.fds.size());
        }
        const ssize_t n = sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        // The receiver holds its own copies now.
        close_fds(c.fds);
        d.offset += static_cast<std::size_t>(n);
        d.queued -= static_cast<std::size_t>(n);
        if (d.offset == c.bytes.size()) {
            d.queue.pop_front();
            d.offset = 0;
        }
    }
    return true;
}

std::string runtime_path(const char* name) {
    if (name[0] == '/') return name;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return std::string(dir != nullptr ? dir : "") + "/" + name;
}

bool fill_address(sockaddr_un& addr, const std::string& path) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string compositor_path() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return runtime_path(display != nullptr && *display != '\0' ? display : "wayland-0");
}

int connect_compositor() {
    sockaddr_un addr;
    if (!fill_address(addr, compositor_path())) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A local connect completes at once; only then does the socket go
    // non-blocking.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <socket-name>\n", argv[0]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    const std::string path = runtime_path(argv[1]);
    // Passing clients on to itself would loop for ever.
    if (path == compositor_path()) {
        std::fprintf(stderr, "fok-wayland-cut-proxy: %s is the compositor's own socket\n", path.c_str());
        return 1;
    }
    sockaddr_un addr;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (signal_fd < 0 || listener < 0 || !fill_address(addr, path)) {
        std::fprintf(stderr, "fok-wayland-cut-proxy: cannot set up %s\n", path.c_str());
        return 1;
    }
    unlink(path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
        std::fprintf(stderr, "fok-wayland-cut-proxy: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int status = 0;
    std::list<Pair> pairs;
    std::vector<pollfd> polled;
    std::vector<Pair*> owner;  // per entry of polled from the third on
    for (;;) {
        polled.assign({{signal_fd, POLLIN, 0}, {listener, POLLIN, 0}});
        owner.clear();
        for (Pair& p : pairs) {
            for (int i = 0; i < 2; ++i) {
                short events = 0;
                // Read a side only while the other is there and keeps up.
                if (p.fd[1 - i] >= 0 && p.to[1 - i].queued < k_max_queued) events |= POLLIN;
                if (!p.to[i].queue.empty()) events |= POLLOUT;
                polled.push_back({p.fd[i], events, 0});
                owner.push_back(&p);
            }
        }
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("fok-wayland-cut-proxy: poll");
            status = 1;
            break;
        }

        if ((polled[0].revents & POLLIN) != 0) {
            signalfd_siginfo info;
            bool end = false;
            while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo != SIGUSR1) {
                    end = true;
                } else {
                    for (Pair& p : pairs) close_pair(p);
                    std::fprintf(stderr, "cut %zu\n", pairs.size());
                    pairs.clear();
                }
            }
            if (end) break;
            continue;  // the poll entries may name closed pairs
        }

        for (std::size_t k = 2; k < polled.size(); ++k) {
            Pair& p = *owner[k - 2];
            const int i = static_cast<int>((k - 2) % 2);
            const short rev = polled[k].revents;
            if (p.fd[i] < 0 || rev == 0) continue;
            if ((rev & POLLOUT) != 0 && !send_queued(p.fd[i], p.to[i])) {
                lose(p, i);
            } else if ((rev & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (p.fd[1 - i] < 0 || !receive(p.fd[i], p.to[1 - i])) lose(p, i);
                if (p.fd[1 - i] >= 0 && !send_queued(p.fd[1 - i], p.to[1 - i])) lose(p, 1 - i);
            }
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            const int left = survivor(*it);
            if (left == -1 || (left < 2 && it->to[left].queue.empty())) {
                close_pair(*it);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }

        if ((polled[1].revents & POLLIN) != 0) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                const int compositor = connect_compositor();
                if (compositor < 0) {
                    std::fprintf(stderr, "fok-wayland-cut-proxy: no compositor to pass a client to\n");
                    close(client);
                } else {
                    pairs.push_back(Pair{{client, compositor}, {}});
                }
            }
        }
    }
    for (Pair& p : pairs) close_pair(p);
    close(listener);
    unlink(path.c_str());
    return status;
}
