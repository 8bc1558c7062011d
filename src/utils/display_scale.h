// The rule that turns a desktop's scale settings into the factor the
// interface is drawn at: 1 at 96 DPI, 1.5 at 144, 2 at 192.
#pragma once

#include <optional>
#include <string_view>

namespace fok {

// Desktops set their scale in the range this covers; anything outside is a
// broken setting, not a wish for unreadable or giant text.
inline constexpr float k_min_display_scale = 0.5f;
inline constexpr float k_max_display_scale = 4.0f;

// xft_dpi: the X resource Xft.dpi as text (e.g. "144"), which every desktop
// on X11 sets from its scale setting; gdk_scale: $GDK_SCALE, the whole-number
// factor GTK honours, used when Xft.dpi is missing or unreadable. 1 without
// either.
float scale_from_desktop_settings(std::optional<std::string_view> xft_dpi, std::optional<std::string_view> gdk_scale);

// From a DPI value as Windows reports it per monitor; 1 for nonsense.
float scale_from_dpi(double dpi);

}  // namespace fok
