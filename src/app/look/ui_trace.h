// What the program drew in a frame, item by item: kind, text, rectangle,
// colour. Recorded only while a test harness has attached a UiTrace to the GUI
// context, or the program traces what it shows (FOK_TRACE_SHOWN). Lets tests
// click a widget by its label and read back labels and colours without a GPU.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace fok {

struct TraceItem {
    enum class Kind { text, button, checkbox, input, image, link, window };
    Kind kind;
    std::string text;    // as the program wrote it (UTF-8, emoji included)
    std::string window;  // the window it was drawn in
    ImVec2 min;
    ImVec2 max;
    ImU32 color = 0;  // text colour at the time of drawing
    float font_size = 0;
    ImGuiID id = 0;  // the toolkit's id of the item (its keyboard focus)
};

struct UiTrace {
    std::vector<TraceItem> items;

    // First item with exactly this text, or null.
    const TraceItem* find(std::string_view text) const {
        for (const auto& item : items) {
            if (item.text == text) return &item;
        }
        return nullptr;
    }
    bool contains(std::string_view text) const { return find(text) != nullptr; }
};

}  // namespace fok
