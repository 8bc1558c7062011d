// Strict UTF-8 / UTF-16 / Latin-1 conversion, the title cap and the one-line
// title (see utf.h).
#include "utils/utf.h"

#include <cstdint>

namespace fok {
namespace {

constexpr char32_t k_invalid = 0xFFFFFFFF;

bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one code point at s[i]; advances i. Returns k_invalid on any
// malformed, overlong, surrogate, out-of-range or cut sequence.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return k_invalid;
    }
    if (s.size() - i < len) return k_invalid;
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return k_invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return k_invalid;
    i += len;
    return cp;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_for_display(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        if (decode_utf8(s, i) == k_invalid) {
            out += "\xEF\xBF\xBD";
            i = start + 1;
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

std::string one_line_title(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    std::size_t i = 0;
    while (i < title.size()) {
        const std::size_t start = i;
        const char32_t cp = decode_utf8(title, i);
        if (cp == k_invalid) {
            // Kept as it is; the next byte may start a sequence of its own.
            i = start + 1;
            out.push_back(title[start]);
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            out.push_back(' ');
        } else {
            out.append(title.substr(start, i - start));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (decode_utf8(s, i) == k_invalid) return false;
    }
    return true;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = decode_utf8(s, i);
        if (cp == k_invalid) return std::nullopt;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (is_high_surrogate(u)) {
            if (i + 1 >= s.size() || !is_low_surrogate(s[i + 1])) return std::nullopt;
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_low_surrogate(u)) {
            return std::nullopt;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (const char c : s) append_utf8(out, static_cast<std::uint8_t>(c));
    return out;
}

std::u16string_view cap_utf16(std::u16string_view s, std::size_t max_units) {
    if (s.size() < max_units) return s;
    s = s.substr(0, max_units);
    if (!s.empty() && is_high_surrogate(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::string> cap_utf8_as_utf16(std::string_view s, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        const char32_t cp = decode_utf8(s, next);
        if (cp == k_invalid) {
            // A character that is cut or malformed is only an error when it
            // would still have fit under the cap.
            if (units < max_units) return std::nullopt;
            break;
        }
        const std::size_t need = cp < 0x10000 ? 1 : 2;
        if (units + need > max_units) break;
        units += need;
        i = next;
    }
    return std::string(s.substr(0, i));
}

std::optional<std::string> title_from_utf8(std::string_view name) {
    std::optional<std::string> capped = cap_utf8_as_utf16(name);
    if (!capped || capped->empty()) return std::nullopt;
    return capped;
}

std::string_view cut_chars(std::string_view text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Count lead bytes; stop before the (n+1)-th character starts.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
    if (i >= s.size()) return std::nullopt;
    std::size_t at = i;
    const char32_t cp = decode_utf8(s, at);
    if (cp == k_invalid) return std::nullopt;
    i = at;
    return cp;
}

}  // namespace fok
