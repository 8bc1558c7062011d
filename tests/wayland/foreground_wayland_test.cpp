// The real Wayland foreground probe against real foot windows on a real
// compositor (headless sway, started by scripts/with-sway): the contract
// every probe meets, with focus moved through the compositor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_window_desk.h"
#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "support/desk_backend.h"
#include "support/probe_contract.h"
#include "wayland_test_support.h"

namespace fok::test {
namespace {

// foot windows; the compositor's list of windows says when a title has
// changed, and focus moves by its command, as a user's key binding does.
class SwayDesk final : public ChildWindowDesk {
public:
    SwayDesk() : ChildWindowDesk("fok-wayland-retitle-") {}

    std::string missing() override {
        if (std::getenv("WAYLAND_DISPLAY") == nullptr) return "no compositor; run under scripts/with-sway";
        return other_backend_taken(DesktopBackend::wayland);
    }
    std::unique_ptr<ForegroundProbe> make_probe() override { return make_foreground_probe(); }
    bool activate(WindowId id) override { return is_open(id) && focus_title(title_of(id)); }

private:
    std::vector<std::string> command(const std::string& title, const std::string& later,
                                     const std::string& trigger) override {
        return foot_window(title, later, trigger);
    }
    bool has_new_title(const Trigger&, const std::string& later) override { return has_window(later); }
};

INSTANTIATE_TEST_SUITE_P(Wayland, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"Wayland", [] { return std::make_unique<SwayDesk>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(Wayland, ProbeWakeContract,
                         ::testing::Values(ProbeBackend{"Wayland", [] { return std::make_unique<SwayDesk>(); }}),
                         backend_name);

}  // namespace
}  // namespace fok::test
