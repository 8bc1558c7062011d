// The report's text for a table whose titles came from outside bytes the
// way the program keeps them (title_from_utf8, then the one-line form, else
// "Unbekanntes Fenster"). Properties: valid UTF-8, one line per title plus
// the total's, every line read back gives its title and time exactly, and
// the lines come largest first.
#include "fuzz/fuzz_check.h"
#include "utils/activity_table.h"
#include "utils/duration.h"
#include "utils/reading.h"
#include "utils/report.h"
#include "utils/utf.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

using fok::Duration;
using fok::fuzz::require;

namespace {

// The input: titles separated by NUL bytes (a NUL never reaches a title: the
// one-line form makes it a blank), each led by two bytes of its time; the
// last one is the current title, with a running segment.
struct Entry {
    std::string title;
    Duration time;
};

std::vector<Entry> entries_of(std::string_view bytes) {
    std::vector<Entry> out;
    while (!bytes.empty() && out.size() < 64) {
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        std::string_view part = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        std::uint64_t secs = 0;
        for (int k = 0; k < 2 && !part.empty(); ++k) {
            secs = secs * 251 + static_cast<unsigned char>(part.front());
            part.remove_prefix(1);
        }
        const auto title = fok::title_from_utf8(part);
        // Up to some 1,800 hours: three-digit hours too.
        out.push_back({title ? fok::one_line_title(*title) : std::string("Unbekanntes Fenster"),
                       Duration{secs * 103, static_cast<std::uint32_t>(secs % 1'000'000'000u)}});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Entry> entries = entries_of(fok::fuzz::as_text(data, size));
    if (entries.empty()) return 0;
    fok::ActivityTable table;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) table.credit(entries[i].title, entries[i].time);
    const std::string& current = entries.back().title;
    const Duration running = entries.back().time;
    const Duration total = fok::checked_add(table.sum(), running);

    // What each line must say: the stored time, the current title's with its
    // running segment.
    std::map<std::string, Duration> expected;
    for (std::size_t i = 0; i < table.size(); ++i) expected[table.title(i)] = table.time(i);
    expected[current] = fok::checked_add(expected[current], running);

    const fok::Instant start{0};
    const std::string text = fok::report_text(fok::Reading(table, current, start, false, start + running));
    require(fok::is_valid_utf8(text), "the report is valid UTF-8");
    require(!text.empty() && text.back() == '\n', "every line ends with a line feed");
    std::vector<std::string_view> lines;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    require(lines.size() == 1 + expected.size(), "one line per title, and the total's");
    require(lines.front() == "Gesamtzeit: " + fok::format_duration(total), "the first line is the total");
    std::map<std::string, Duration> read_back;
    std::optional<Duration> above;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The time has no ": " of its own; a title may.
        const std::size_t colon = lines[i].rfind(": ");
        require(colon != std::string_view::npos, "a title line has its separator");
        const std::string title(lines[i].substr(0, colon));
        const auto it = expected.find(title);
        require(it != expected.end(), "a line's title is a title of the table");
        require(lines[i].substr(colon + 2) == fok::format_duration(it->second), "a line carries its title's time");
        require(read_back.emplace(title, it->second).second, "no title has two lines");
        require(!above || !(it->second > *above), "no line has more time than the one above it");
        above = it->second;
    }
    return 0;
}
