// Dear ImGui as each packaged version has it: 1.86 (Debian 12, and the
// Windows build) and 1.90 (Debian 13, Ubuntu 24.04). 1.87 renamed the SDL2
// backend's header and replaced the key map with named keys. Every
// difference between the versions the program builds against is kept here.
#pragma once

#include <backends/imgui_impl_opengl3.h>
#if __has_include(<backends/imgui_impl_sdl2.h>)
#include <backends/imgui_impl_sdl2.h>
#else
#include <backends/imgui_impl_sdl.h>
#endif
#include <imgui.h>
#include <imgui_internal.h>

namespace fok {

// Input the toolkit has been given but not yet taken: from 1.87 on it takes
// queued events a few per frame (a key's press and release, or a typed
// character after a key, in frames of their own). 1.86 takes all at once.
inline bool toolkit_input_queued() {
#if IMGUI_VERSION_NUM >= 18700
    return ImGui::GetCurrentContext()->InputEventsQueue.Size > 0;
#else
    return false;
#endif
}

// 1.86 reads keys as their state at each frame: a press and its release
// given to it before one frame are lost. Later versions queue them.
inline constexpr bool toolkit_loses_quick_keys = IMGUI_VERSION_NUM < 18700;

// A key, by the toolkit's name for it (ImGuiKey_Tab, ...), went down in this
// frame; with `repeat`, its auto-repeat counts too.
inline bool key_pressed(int key, bool repeat) {
#if IMGUI_VERSION_NUM >= 18700
    return ImGui::IsKeyPressed(static_cast<ImGuiKey>(key), repeat);
#else
    const int index = ImGui::GetIO().KeyMap[key];
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
#endif
}

// The keyboard focus goes to the item with this id in the current window,
// drawn just now, and shows as the focus rectangle; with `activate`, the item
// is also made active in the next frame, as a click would (a text field then
// takes typing).
inline void focus_item(ImGuiID id, bool activate) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // From the keyboard: a text field activated so takes typing at once.
    g.NavInputSource = ImGuiInputSource_Keyboard;
    if (activate) g.NavNextActivateId = id;
}

// No item was being used (typed into, dragged, tweaked by keys) at the end of
// the last frame, nor is one now: a key such as Escape is the window's.
inline bool no_item_in_use() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId == 0 && g.ActiveIdPreviousFrame == 0;
}

// Enter or the keypad's Enter went down in this frame; auto-repeat aside.
inline bool enter_key_pressed() {
#if IMGUI_VERSION_NUM >= 18700
    return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
#else
    const ImGuiIO& io = ImGui::GetIO();
    const int enter = io.KeyMap[ImGuiKey_Enter];
    const int keypad_enter = io.KeyMap[ImGuiKey_KeyPadEnter];
    return (enter >= 0 && ImGui::IsKeyPressed(enter, false)) ||
           (keypad_enter >= 0 && ImGui::IsKeyPressed(keypad_enter, false));
#endif
}

// The pointer's position for the coming frame, where it overrides what the
// backend said (1.87 and later take input as queued events, the last one of a
// kind counting).
inline void set_pointer_position(ImGuiIO& io, ImVec2 position) {
#if IMGUI_VERSION_NUM >= 18700
    io.AddMousePosEvent(position.x, position.y);
#else
    io.MousePos = position;
#endif
}

// Makes each key name (ImGuiKey_Enter, ImGuiKey_A, ...) usable with
// set_key_down; 1.86 reads keys through a key map, which becomes one to one.
inline void map_keys_to_their_names(ImGuiIO& io) {
#if IMGUI_VERSION_NUM < 18700
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
#else
    (void)io;
#endif
}

// A key, by the toolkit's name for it, goes down or up, as a backend says it.
inline void set_key_down(ImGuiIO& io, int key, bool down) {
#if IMGUI_VERSION_NUM >= 18700
    io.AddKeyEvent(static_cast<ImGuiKey>(key), down);
#else
    io.KeysDown[io.KeyMap[key]] = down;
#endif
}

// Shift held or let go, as a backend says it.
inline void set_shift_down(ImGuiIO& io, bool down) {
#if IMGUI_VERSION_NUM >= 18900
    io.AddKeyEvent(ImGuiMod_Shift, down);
#elif IMGUI_VERSION_NUM >= 18700
    io.AddKeyEvent(ImGuiKey_ModShift, down);
#else
    io.KeyShift = down;
#endif
}

// Ctrl held or let go, as a backend says it (1.87 and later take the
// modifiers from key events, and overwrite a flag set by hand).
inline void set_ctrl_down(ImGuiIO& io, bool down) {
#if IMGUI_VERSION_NUM >= 18900
    io.AddKeyEvent(ImGuiMod_Ctrl, down);
#elif IMGUI_VERSION_NUM >= 18700
    io.AddKeyEvent(ImGuiKey_ModCtrl, down);
#else
    io.KeyCtrl = down;
#endif
}

}  // namespace fok
