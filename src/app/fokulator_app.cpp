// Binds ActivityApp to the shell: fonts are installed before the first frame
// and rebuilt between frames when text or the display scale asks for it,
// each frame runs frame_update and each wake without a frame unseen_step,
// the exit hook writes the exit report.
#include "app/fokulator_app.h"

#include "app/frame.h"
#include "app/save_flow.h"
#include "app/ui.h"

#include <imgui.h>

#include <utility>

namespace fok {
namespace {

class FokulatorApp final : public ShellApp {
public:
    FokulatorApp(const Seams& seams, const std::optional<FontFiles>& fonts, std::string start_note,
                 std::function<void()> wake)
        : ui_(fonts, std::make_unique<FontFallback>()), app_(seams) {
        app_.start_note = std::move(start_note);
        if (wake) app_.seams.probe.wake_on_change(std::move(wake));
    }
    // The probe outlives the app; the shell's wake does not.
    ~FokulatorApp() override { app_.seams.probe.wake_on_change({}); }
    FokulatorApp(const FokulatorApp&) = delete;
    FokulatorApp& operator=(const FokulatorApp&) = delete;

    void update(Gui& gui) override {
        frame_update(app_, gui);
        // Text of this frame brought characters the atlas lacks: the next
        // frame shows them, without waiting for the next second.
        if (font_atlas_wants_update()) gui.request_repaint();
    }
    void step(Gui& gui) override { unseen_step(app_, gui); }
    bool update_fonts() override { return update_font_atlas(); }
    void set_ui_scale(float scale) override { fok::set_ui_scale(scale); }
    void on_exit() override { save_at_exit(app_); }
    // The panels' own background, which they leave to this clear.
    std::array<float, 4> clear_color() const override {
        const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        return {c.x, c.y, c.z, c.w};
    }

private:
    // Made first and dropped last: ActivityApp's windows draw with its fonts.
    UiContext ui_;
    ActivityApp app_;
};

}  // namespace

std::unique_ptr<ShellApp> make_fokulator_app(const Seams& seams, const std::optional<FontFiles>& fonts,
                                             std::string start_note, std::function<void()> wake) {
    return std::make_unique<FokulatorApp>(seams, fonts, std::move(start_note), std::move(wake));
}

}  // namespace fok
