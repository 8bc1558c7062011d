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

namespace fok {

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
