// A window title from outside bytes, both ways a probe gets one: UTF-8 (X11,
// Wayland, KWin, GNOME Shell) and UTF-16 units (Windows), then the one-line
// form the table and the report keep. Properties: what comes out is valid
// UTF-8 of at most 255 UTF-16 units and one line; both ways agree on the
// same title; conversions round-trip.
#include "fuzz/fuzz_check.h"
#include "utils/utf.h"

#include <string>

using fok::fuzz::require;

namespace {

bool one_line(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = fok::next_code_point(s, i);
        if (!c) return false;
        if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F) || *c == 0x2028 || *c == 0x2029) return false;
    }
    return true;
}

void check_kept(const std::string& title) {
    require(fok::is_valid_utf8(title), "a title is valid UTF-8");
    const auto units = fok::utf8_to_utf16(title);
    require(units && units->size() <= fok::title_max_utf16_units, "a title fits 255 UTF-16 units");
    const std::string line = fok::one_line_title(title);
    require(fok::is_valid_utf8(line) && one_line(line), "the kept title is one line of valid UTF-8");
    require(line.size() <= title.size(), "the one-line form is no longer");
    require(fok::one_line_title(line) == line, "the one-line form stays as it is");
}

void utf8_way(std::string_view bytes) {
    const auto title = fok::title_from_utf8(bytes);
    if (title) {
        require(!title->empty(), "a title is never empty");
        require(bytes.substr(0, title->size()) == *title, "a title is the front of the name");
        check_kept(*title);
    }
    // The same name as Windows would report it: the same answer.
    if (fok::is_valid_utf8(bytes)) {
        const auto units = fok::utf8_to_utf16(bytes);
        require(units.has_value(), "valid UTF-8 converts to UTF-16");
        require(fok::utf16_to_utf8(*units) == std::string(bytes), "UTF-8 to UTF-16 and back");
        const auto windows = fok::utf16_to_utf8(fok::cap_utf16(*units));
        require(windows.has_value(), "a capped valid title converts");
        require(windows->empty() ? !title : title == windows, "UTF-8 and UTF-16 ways give the same title");
    }
    const std::string shown = fok::utf8_for_display(bytes);
    require(fok::is_valid_utf8(shown), "text for display is valid UTF-8");
    if (fok::is_valid_utf8(bytes)) require(shown == bytes, "valid text is displayed as it is");
    if (fok::is_valid_utf8(bytes)) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
            const std::string_view cut = fok::cut_chars(bytes, n);
            require(bytes.substr(0, cut.size()) == cut && fok::is_valid_utf8(cut), "a cut keeps whole characters");
        }
    }
    const std::string latin = fok::latin1_to_utf8(bytes);
    require(fok::is_valid_utf8(latin), "Latin-1 converts to valid UTF-8");
}

void utf16_way(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    const std::u16string_view capped = fok::cap_utf16(units);
    require(capped.size() <= fok::title_max_utf16_units, "the cap keeps at most 255 units");
    const auto title = fok::utf16_to_utf8(capped);
    if (!title) return;
    require(fok::utf8_to_utf16(*title) == std::u16string(capped), "UTF-16 to UTF-8 and back");
    if (title->empty()) return;
    check_kept(*title);
    require(fok::title_from_utf8(*title) == title, "a Windows title read as UTF-8 is the same title");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fok::fuzz::as_text(data, size);
    utf8_way(bytes);
    utf16_way(bytes);
    return 0;
}
