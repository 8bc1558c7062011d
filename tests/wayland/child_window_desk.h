// The probe contract's desk for Wayland desktops: every window is a child
// program (foot, or KDE's test window) ended by its PID, and the probe learns
// of changes by events, a moment later. What differs per desktop is the
// program, how a new title is known to have arrived and how focus moves.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/fd_wake.h"
#include "support/probe_contract.h"
#include "support/wait.h"
#include "wayland_test_support.h"

namespace fok::test {

class ChildWindowDesk : public ProbeDesk {
public:
    WindowId open(const std::string& title, const std::string& later) override {
        const WindowId id = next_++;
        Shown& w = windows_[id];
        w.title = title;
        w.later = later;
        if (!later.empty()) w.trigger = std::make_unique<Trigger>(trigger_prefix_ + std::to_string(id));
        w.child = std::make_unique<Child>(command(title, later, w.trigger ? w.trigger->path() : std::string()));
        if (!w.child->started()) {
            windows_.erase(id);
            return -1;
        }
        opened(id);
        return id;
    }
    bool retitle(WindowId id) override {
        const auto it = windows_.find(id);
        if (it == windows_.end() || !it->second.trigger) return false;
        Shown& w = it->second;
        w.trigger->pull();
        if (!test::wait_until([&] { return has_new_title(*w.trigger, w.later); })) return false;
        w.title = w.later;
        return true;
    }
    bool close(WindowId id) override {
        const auto it = windows_.find(id);
        if (it == windows_.end()) return false;
        it->second.child->stop();
        windows_.erase(it);
        closed(id);
        return true;
    }

    bool answers_at_once() const override { return false; }
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        return test::wait_until(done, limit);
    }
    // The probes of these desktops all hold a wake back by the descriptor
    // watch's burst.
    std::chrono::milliseconds wake_hold() const override { return FdWake::k_burst; }

protected:
    // `trigger_prefix` names the trigger files, one per window that changes
    // its title.
    explicit ChildWindowDesk(std::string trigger_prefix) : trigger_prefix_(std::move(trigger_prefix)) {}

    // The program for a window titled `title`; with `later`, one that takes
    // that title once the file `trigger` exists.
    virtual std::vector<std::string> command(const std::string& title, const std::string& later,
                                             const std::string& trigger) = 0;
    // Whether the desktop has the window's new title `later` now.
    virtual bool has_new_title(const Trigger& trigger, const std::string& later) = 0;
    virtual void opened(WindowId) {}
    virtual void closed(WindowId) {}

    // The window's title as it is now; empty for a window not open.
    std::string title_of(WindowId id) const {
        const auto it = windows_.find(id);
        return it != windows_.end() ? it->second.title : std::string();
    }
    bool is_open(WindowId id) const { return windows_.count(id) != 0; }

private:
    struct Shown {
        std::string title;
        std::string later;
        std::unique_ptr<Trigger> trigger;
        std::unique_ptr<Child> child;
    };
    std::string trigger_prefix_;
    std::map<WindowId, Shown> windows_;
    WindowId next_ = 0;
};

// A foot window titled `title`, or one that takes `later` on its trigger.
inline std::vector<std::string> foot_window(const std::string& title, const std::string& later,
                                            const std::string& trigger) {
    return later.empty() ? foot(title) : retitled_foot(title, later, trigger);
}

}  // namespace fok::test
