// Builds the activity report's text from a reading, and numbers the names of
// a day's reports. Writing the file is the caller's business.
#include "utils/report.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fok {
namespace {

// What format_duration writes, without a string of its own per line: the
// report of a long table has tens of thousands of lines.
void append_duration(std::string& out, Duration d) {
    char text[32];  // the hours of any duration have at most 16 digits
    char* const end = text + sizeof text;
    char* p = end;
    const auto two_digits = [&p](std::uint64_t v) {
        *--p = static_cast<char>('0' + v % 10);
        *--p = static_cast<char>('0' + v / 10);
    };
    two_digits(d.secs % 60);
    *--p = ':';
    two_digits(d.secs / 60 % 60);
    *--p = ':';
    std::uint64_t hours = d.secs / 3600;
    const bool one_digit = hours < 10;
    do {
        *--p = static_cast<char>('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    if (one_digit) *--p = '0';
    out.append(p, end);
}

void add_line(std::string& out, std::string_view title, Duration d) {
    out.append(title);
    out.append(": ");
    append_duration(out, d);
    out.push_back('\n');
}

// ": HH:MM:SS" and the line feed.
constexpr std::size_t k_line_extra = 11;

}  // namespace

std::string report_text(const Reading& reading) {
    const std::vector<Reading::Row> rows = reading.rows();
    // Made in one piece: megabytes of a long table are not copied over and
    // over as the text grows.
    std::size_t length = std::string_view("Gesamtzeit").size() + k_line_extra;
    for (const Reading::Row& row : rows) length += reading.title(row).size() + k_line_extra;
    std::string out;
    out.reserve(length);
    add_line(out, "Gesamtzeit", reading.total());
    for (const Reading::Row& row : rows) add_line(out, reading.title(row), row.shown);
    return out;
}

std::string numbered_file_name(const std::string& name, unsigned n) {
    if (n <= 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(n) + ")" + name.substr(cut);
}

}  // namespace fok
