// The GPU-less frame runner for UI tests.
#include "ui/harness.h"

#include <limits>

#include "app/frame.h"
#include "shell/frame_look.h"
#include "shell/toolkit_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace fok {

void PrintTo(const Duration& d, std::ostream* os) {
    *os << d.secs << " s " << d.nanos << " ns";
}

}  // namespace fok

namespace fok::test {

Duration secs(double s) {
    return Duration::from_nanos(static_cast<std::uint64_t>(s * 1e9 + 0.5));
}

ImVec2 centre(const TraceItem& item) {
    return ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
}

const TraceItem* find_in(const UiHarness& ui, std::string_view window, std::string_view text) {
    const std::string name = gui_text(window);
    for (const auto& item : ui.drawn().items) {
        if (item.window == name && item.text == text && item.kind != TraceItem::Kind::window) return &item;
    }
    return nullptr;
}

UiHarness::UiHarness(ImVec2 display_size) {
    // A harness made while another one lives gets a context of its own, not
    // the other's; the other's becomes current again when this one ends.
    previous_context_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display_size;
    io.DeltaTime = 1.0f / 60.0f;
    map_keys_to_their_names(io);
    ui_ = std::make_unique<UiContext>(find_system_fonts(), std::make_unique<FontFallback>());
    ui_->trace = &trace_;
    app = std::make_unique<ActivityApp>(fakes.seams());
}

UiHarness::~UiHarness() {
    app.reset();
    ui_.reset();
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_context_);
}

void UiHarness::frame(double dt) {
    gui_time_ += dt;
    run_frame(dt);
}

bool UiHarness::run_frame(double dt) {
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit refuses a frame that takes no time; two wakes can come
    // within the same millisecond.
    io.DeltaTime = std::max(static_cast<float>(dt), 1e-6f);
    trace_.items.clear();
    earliest_delayed_repaint = std::numeric_limits<double>::infinity();
    // Between frames, as the shell does it.
    const bool rebuilt = update_font_atlas();
    atlas_rebuilds += rebuilt ? 1 : 0;
    ImGui::NewFrame();
    frame_update(*app, *this);
    ImGui::Render();
    return rebuilt;
}

void UiHarness::step(double dt) {
    gui_time_ += dt;
    run_step();
}

void UiHarness::run_step() {
    earliest_delayed_repaint = std::numeric_limits<double>::infinity();
    unseen_step(*app, *this);
}

// The GPU-less side of the shell's wake: nothing is drawn, the presents are
// counted, the released textures freed as the shell frees its own.
class UiHarness::WakeSide final : public WakeParts {
public:
    WakeSide(UiHarness& ui, const std::function<bool()>& covered) : ui_(ui), covered_(covered) {}
    bool covered() override { return covered_(); }
    void begin(const FrameStart&) override {
        // Read off the loop's clock as the shell reads its own, not summed
        // up from the wakes' gaps; never behind frames run outside the loop.
        before_ = ui_.gui_time_;
        ui_.gui_time_ = std::max(ui_.gui_time_, static_cast<double>(ui_.now_ms_) / 1000.0);
    }
    void step() override { ui_.run_step(); }
    FrameBuilt frame() override {
        FrameBuilt built;
        built.fonts_rebuilt = ui_.run_frame(ui_.gui_time_ - before_);
        built.input_queued = toolkit_input_queued();
        return built;
    }
    void show_window() override {}
    void present() override { ++ui_.presents; }
    void free_released() override { ui_.fakes.textures.free_released(); }

private:
    UiHarness& ui_;
    const std::function<bool()>& covered_;
    double before_ = 0.0;
};

bool UiHarness::wake(FrameSchedule& schedule, std::uint64_t now_ms, bool covered) {
    return wake(schedule, now_ms, [covered] { return covered; });
}

bool UiHarness::wake(FrameSchedule& schedule, std::uint64_t now_ms, const std::function<bool()>& covered) {
    schedule_ = &schedule;
    now_ms_ = now_ms;
    WakeSide side(*this, covered);
    return wakes_.run(schedule, now_ms, side);
}

void UiHarness::click_at(ImVec2 pos) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
}

void UiHarness::click(std::string_view text) {
    // Positions settle a frame after layout changes (auto-sized windows), so
    // look the item up in a fresh frame.
    frame();
    const TraceItem* item = trace_.find(text);
    ASSERT_NE(item, nullptr) << "nothing drawn with the text \"" << text << "\"";
    click_at(centre(*item));
}

void UiHarness::click_close(std::string_view title) {
    frame();
    const TraceItem* window = nullptr;
    for (const auto& item : trace_.items) {
        if (item.kind == TraceItem::Kind::window && item.text == title) window = &item;
    }
    ASSERT_NE(window, nullptr) << "no window \"" << title << "\" drawn";
    // The toolkit puts the close control at the right end of the title bar:
    // a square of the title font's size inside the frame padding.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font_size = ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault->FontSize : 13.0f;
    click_at(ImVec2(window->max.x - style.FramePadding.x - font_size * 0.5f,
                    window->min.y + style.FramePadding.y + font_size * 0.5f));
}

void UiHarness::type(std::string_view utf8) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
    frame();
    // Toolkits that queue input (1.87 and later) hold text typed right after
    // a key changed (Ctrl let go) back to the next frame.
    frame();
}

void UiHarness::press(int imgui_key) {
    ImGuiIO& io = ImGui::GetIO();
    set_key_down(io, imgui_key, true);
    frame();
    set_key_down(io, imgui_key, false);
    frame();
}

bool UiHarness::window_open(std::string_view title) const {
    for (const auto& item : trace_.items) {
        if (item.kind == TraceItem::Kind::window && item.text == title) return true;
    }
    return false;
}

}  // namespace fok::test
