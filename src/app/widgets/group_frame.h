// A group frame: widgets drawn inside an outlined, rounded box that takes its
// place in the layout. Only the box; what goes inside is the caller's.
#pragma once

#include <imgui.h>

namespace fok::ui {

// Draws `body` inside an outlined, rounded box with `margin` points of inner
// space on every side.
template <class Body>
void group_frame(float margin, Body&& body) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::Dummy(
        ImVec2(0, margin - ImGui::GetStyle().ItemSpacing.y > 0 ? margin - ImGui::GetStyle().ItemSpacing.y : 0));
    ImGui::Indent(margin);
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    ImGui::Unindent(margin);
    ImGui::EndGroup();
    const ImVec2 end(inner_max.x + margin, inner_max.y + margin);
    ImGui::GetWindowDrawList()->AddRect(start, end, ImGui::GetColorU32(ImGuiCol_Border),
                                        ImGui::GetStyle().FrameRounding + 2.0f);
    // Reserve the bottom margin and the right edge as part of the layout.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
}

}  // namespace fok::ui
