// Text parsed by hand: strtod would follow the C locale, which a desktop
// program must not depend on for a setting written with a dot.
#include "utils/display_scale.h"

#include <cmath>

namespace fok {
namespace {

constexpr double k_base_dpi = 96.0;

// A plain decimal number ("144", "144.0", " 96 "); none for anything else.
std::optional<double> parse_decimal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    double fraction = 0;
    double place = 0.1;
    bool digits = false;
    bool after_point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digits = true;
            if (after_point) {
                fraction += (c - '0') * place;
                place /= 10;
            } else {
                value = value * 10 + (c - '0');
                if (value > 1e6) return std::nullopt;
            }
        } else if (c == '.' && !after_point) {
            after_point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return value + fraction;
}

bool in_range(double scale) {
    return scale >= k_min_display_scale && scale <= k_max_display_scale;
}

}  // namespace

float scale_from_dpi(double dpi) {
    if (!std::isfinite(dpi)) return 1.0f;
    const double scale = dpi / k_base_dpi;
    return in_range(scale) ? static_cast<float>(scale) : 1.0f;
}

float scale_from_desktop_settings(std::optional<std::string_view> xft_dpi, std::optional<std::string_view> gdk_scale) {
    if (xft_dpi) {
        if (const auto dpi = parse_decimal(*xft_dpi); dpi && in_range(*dpi / k_base_dpi)) {
            return static_cast<float>(*dpi / k_base_dpi);
        }
    }
    if (gdk_scale) {
        // GTK takes only whole factors.
        if (const auto factor = parse_decimal(*gdk_scale);
            factor && *factor == std::floor(*factor) && in_range(*factor)) {
            return static_cast<float>(*factor);
        }
    }
    return 1.0f;
}

}  // namespace fok
