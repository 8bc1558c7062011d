// Text encoding helpers for the platform probes: strict UTF-8 and UTF-16
// conversion, Latin-1 to UTF-8, the 255-unit cap of a window title and the
// one-line form of a title.
// Only utf8_for_display inserts replacement characters; everything else
// gives none for invalid input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fok {

// The most UTF-16 code units a window title keeps (GetWindowTextW with a
// 256-unit buffer copies at most 255 units plus the terminating zero).
inline constexpr std::size_t title_max_utf16_units = 255;

// True when `s` is well-formed UTF-8: no overlong forms, no encoded
// surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no cut sequences.
bool is_valid_utf8(std::string_view s);

// Strict conversions; none when the input is not well-formed (for UTF-16: an
// unpaired surrogate anywhere).
std::optional<std::u16string> utf8_to_utf16(std::string_view s);
std::optional<std::string> utf16_to_utf8(std::u16string_view s);

// For showing text of unknown encoding (a file name): every byte that does
// not start a well-formed sequence becomes U+FFFD, the rest is kept.
std::string utf8_for_display(std::string_view s);

// ISO 8859-1 bytes to UTF-8 (every byte is one code point; never fails).
std::string latin1_to_utf8(std::string_view s);

// The first `max_units` units of `s`. When the cut leaves a high surrogate as
// the last unit, that unit is dropped as well, so the text stays convertible.
// (Mend of an obvious fault: the system call cuts inside a surrogate pair and
// the whole title used to become "Unbekanntes Fenster"; now only the cut
// character is lost.) Applied also when `s` is exactly `max_units` long,
// because a buffer filled by GetWindowTextW cannot tell "cut" from "fits".
std::u16string_view cap_utf16(std::u16string_view s, std::size_t max_units = title_max_utf16_units);

// The UTF-8 text that the same title gives on Windows: the longest prefix of
// whole characters of `s` that fits into `max_units` UTF-16 units (a
// character that would need the unit after the cap is left out, exactly as
// cap_utf16 does). Only the part that is kept is read, as the system call
// never sees more; none when that part is not well-formed UTF-8.
std::optional<std::string> cap_utf8_as_utf16(std::string_view s, std::size_t max_units = title_max_utf16_units);

// The title a probe reports for a window's UTF-8 name, the same on every
// desktop: capped as cap_utf8_as_utf16 does; none when what is kept is not
// well-formed or nothing is left, which callers show as an unknown window.
std::optional<std::string> title_from_utf8(std::string_view name);

// A title as one line of text, so that it fills one table row and one report
// line: every control character (U+0000..U+001F, U+007F, U+0080..U+009F) and
// the line and paragraph separators U+2028 and U+2029 become one blank each.
// Everything else is kept byte for byte, bytes that are not well-formed UTF-8
// included: a stray byte 0x85 is not U+0085 (whose UTF-8 form is C2 85) and
// stays. A title of nothing but such characters stays a title, of blanks.
std::string one_line_title(std::string_view title);

// The first `n` characters (Unicode scalar values) of valid UTF-8; never
// cuts inside a sequence.
std::string_view cut_chars(std::string_view text, std::size_t n);

// The code point of the well-formed sequence at s[i], advancing i past it;
// none (and i unchanged) when no well-formed sequence starts there.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace fok
