// The real Wayland foreground probe against real foot windows on a real
// compositor (headless sway, started by scripts/with-sway): the contract
// every probe meets, with focus moved through the compositor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "support/probe_contract.h"
#include "wayland_test_support.h"

namespace fok::test {
namespace {

// foot windows; the compositor's list of windows says when a title has
// changed. The probe learns of changes by events, a moment later.
class SwayDesk final : public ProbeDesk {
public:
    std::string missing() override {
        if (std::getenv("WAYLAND_DISPLAY") == nullptr) return "no compositor; run under scripts/with-sway";
        const DesktopSession session;
        if (session.choice().backend != DesktopBackend::wayland) return session.choice().fallback_note;
        return "";
    }
    std::unique_ptr<ForegroundProbe> make_probe() override { return make_foreground_probe(); }

    WindowId open(const std::string& title, const std::string& later) override {
        Foot& w = windows_[next_];
        w.title = title;
        if (later.empty()) {
            w.child = std::make_unique<Child>(foot(title));
        } else {
            w.later = later;
            w.trigger = std::make_unique<Trigger>("fok-wayland-retitle-" + std::to_string(next_));
            w.child = std::make_unique<Child>(retitled_foot(title, later, w.trigger->path()));
        }
        return w.child->started() ? next_++ : -1;
    }
    bool retitle(WindowId window) override {
        const auto it = windows_.find(window);
        if (it == windows_.end() || !it->second.trigger) return false;
        Foot& w = it->second;
        w.trigger->pull();
        if (!test::wait_until([&] { return has_window(w.later); })) return false;
        w.title = w.later;
        return true;
    }
    bool activate(WindowId window) override {
        const auto it = windows_.find(window);
        return it != windows_.end() && focus_title(it->second.title);
    }
    bool close(WindowId window) override {
        const auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        it->second.child->stop();
        windows_.erase(it);
        return true;
    }

    bool answers_at_once() const override { return false; }
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        return test::wait_until(done, limit);
    }

private:
    struct Foot {
        std::string title;
        std::string later;
        std::unique_ptr<Trigger> trigger;
        std::unique_ptr<Child> child;
    };
    std::map<WindowId, Foot> windows_;
    WindowId next_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Wayland, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"Wayland", [] { return std::make_unique<SwayDesk>(); }}),
                         backend_name);

}  // namespace
}  // namespace fok::test
