// Binds ActivityApp to the shell: fonts are installed before the first frame
// and rebuilt between frames when text or the display scale asks for it,
// each frame runs frame_update and each wake without a frame unseen_step,
// the exit hook writes the exit report.
#include "app/fokulator_app.h"

#include "app/frame.h"
#include "app/look/ui.h"
#include "app/report/save_flow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fok {
namespace {

// For tests: with FOK_TRACE_SHOWN set, every frame put on the screen tells on
// standard error which texts it shows, and where.
bool shown_traced() {
    static const bool wanted = std::getenv("FOK_TRACE_SHOWN") != nullptr;
    return wanted;
}

class FokulatorApp final : public ShellApp {
public:
    FokulatorApp(const Seams& seams, const std::optional<FontFiles>& fonts, std::string start_note,
                 std::function<void()> wake)
        : ui_(fonts, std::make_unique<FontFallback>()), app_(seams) {
        app_.start_note = std::move(start_note);
        if (wake) app_.seams.probe.wake_on_change(std::move(wake));
        if (shown_traced()) ui_.trace = &trace_;
    }
    // The probe outlives the app; the shell's wake does not.
    ~FokulatorApp() override { app_.seams.probe.wake_on_change({}); }
    FokulatorApp(const FokulatorApp&) = delete;
    FokulatorApp& operator=(const FokulatorApp&) = delete;

    void update(Gui& gui) override {
        if (shown_traced()) trace_.items.clear();
        frame_update(app_, gui);
        // Text of this frame brought characters the atlas lacks: the next
        // frame shows them, without waiting for the next second.
        if (font_atlas_wants_update()) gui.request_repaint();
    }
    void step(Gui& gui) override { unseen_step(app_, gui); }
    void presented() override {
        if (shown_traced()) trace_shown();
    }
    bool update_fonts() override { return update_font_atlas(); }
    void set_ui_scale(float scale) override { fok::set_ui_scale(scale); }
    void on_exit() override { save_at_exit(app_); }
    // The panels' own background, which they leave to this clear.
    std::array<float, 4> clear_color() const override {
        const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        return {c.x, c.y, c.z, c.w};
    }

private:
    // The texts of the frame on the screen, with the part of each that shows
    // (its window, a scrolled table among them, clips the rest), in one
    // write: a block "presented N CLOCK", a line "shown X0 Y0 X1 Y1 TEXT" per
    // text that shows, "end N".
    void trace_shown() {
        ++presents_;
        std::string block =
            "presented " + std::to_string(presents_) + " " + std::to_string(app_.seams.clock.now().nanos) + "\n";
        char corners[96];
        for (const TraceItem& item : trace_.items) {
            if (item.kind != TraceItem::Kind::text) continue;
            ImRect shows(item.min, item.max);
            if (const ImGuiWindow* window = ImGui::FindWindowByName(item.window.c_str())) {
                shows.ClipWithFull(window->InnerClipRect);
            }
            if (shows.GetWidth() <= 0 || shows.GetHeight() <= 0) continue;
            std::snprintf(corners, sizeof corners, "shown %.1f %.1f %.1f %.1f ", shows.Min.x, shows.Min.y, shows.Max.x,
                          shows.Max.y);
            block += corners;
            for (const char c : item.text) block += c == '\n' || c == '\r' ? ' ' : c;
            block += '\n';
        }
        block += "end " + std::to_string(presents_) + "\n";
        std::fwrite(block.data(), 1, block.size(), stderr);
    }

    // Made first and dropped last: ActivityApp's windows draw with its fonts.
    UiContext ui_;
    ActivityApp app_;
    UiTrace trace_;
    long long presents_ = 0;
};

}  // namespace

std::unique_ptr<ShellApp> make_fokulator_app(const Seams& seams, const std::optional<FontFiles>& fonts,
                                             std::string start_note, std::function<void()> wake) {
    return std::make_unique<FokulatorApp>(seams, fonts, std::move(start_note), std::move(wake));
}

}  // namespace fok
