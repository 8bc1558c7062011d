// Builds the activity report's text and names the report after the local
// date. Reads the table only; writing the file is the caller's business.
#include "utils/report.h"

#include <cstddef>
#include <ctime>

namespace fok {
namespace {

void add_line(std::string& out, std::string_view title, Duration d) {
    out.append(title);
    out.append(": ");
    out.append(format_duration(d));
    out.push_back('\n');
}

}  // namespace

std::string report_text(const ActivityTable& table, const std::string& current_title, Duration running,
                        Duration total) {
    std::string out;
    add_line(out, "Gesamtzeit", total);
    bool current_listed = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& title = table.title(i);
        Duration shown = table.time(i);
        if (title == current_title) {
            current_listed = true;
            shown = checked_add(shown, running);
        }
        add_line(out, title, shown);
    }
    if (!current_listed) add_line(out, current_title, running);
    return out;
}

std::string report_file_name(const std::tm& local) {
    char date[16];
    const std::size_t n = std::strftime(date, sizeof date, "%Y%m%d", &local);
    return std::string(date, n) + "_Aktivität.txt";
}

std::string numbered_file_name(const std::string& name, unsigned n) {
    if (n <= 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(n) + ")" + name.substr(cut);
}

}  // namespace fok
