// Binds ActivityApp to the shell: fonts are installed before the first frame,
// each frame runs frame_update, the exit hook writes the exit report.
#include "app/fokulator_app.h"

#include "app/frame.h"
#include "app/save_flow.h"
#include "app/ui.h"

#include <utility>

namespace fok {
namespace {

class FokulatorApp final : public ShellApp {
public:
    FokulatorApp(const Seams& seams, const std::optional<FontFiles>& fonts, std::string start_note)
        : ui_(install_ui_context(fonts)), app_(seams) {
        app_.start_note = std::move(start_note);
    }

    void update(Gui& gui) override { frame_update(app_, gui); }
    void on_exit() override { save_at_exit(app_); }
    std::array<float, 4> clear_color() const override {
        return {12.0f / 255.0f, 12.0f / 255.0f, 12.0f / 255.0f, 180.0f / 255.0f};
    }

private:
    std::unique_ptr<UiContext> ui_;
    ActivityApp app_;
};

}  // namespace

std::unique_ptr<ShellApp> make_fokulator_app(const Seams& seams, const std::optional<FontFiles>& fonts,
                                             std::string start_note) {
    return std::make_unique<FokulatorApp>(seams, fonts, std::move(start_note));
}

}  // namespace fok
