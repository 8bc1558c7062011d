// The reading of a dialog program's end: GLib's message lines taken apart,
// the display failures GDK and Qt report with the same exit code as a
// cancel, and the German phrases of every other end.
#include "platform/posix/dialog_reply.h"

#include "utils/utf.h"

#include <array>
#include <csignal>
#include <cstring>
#include <string_view>
#include <vector>

namespace fok {
namespace {

// How GDK and Qt say they could not reach the display, or lost it: they
// exit with 1 then, the same code as the user's cancel. Lower case.
constexpr std::array<std::string_view, 10> k_display_failures{
    "cannot open display",          "failed to open display",     "unable to open display",
    "could not connect to display", "connect to wayland display", "dispatching to wayland display",
    "lost connection to wayland",   "connection to the display",  "fatal io error",
    "events from display",
};

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool starts_with_clock(std::string_view s) {
    // "15:36:24.626: ", as GLib stamps its messages.
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    return digits() && i < s.size() && s[i++] == ':' && digits() && i < s.size() && s[i++] == ':' && digits() &&
           i < s.size() && s[i++] == '.' && digits() && s.substr(i, 2) == ": ";
}

// One line of the child's stderr as the user may read it: GLib's header
// ("(zenity:5739): Gtk-WARNING **: 15:36:24.626: ") left out, valid UTF-8,
// no control characters, cut to a length a status line can hold, no
// trailing blanks or colon. `remark` tells a warning or a note (GLib's
// levels below CRITICAL, or a line that calls itself a warning, as zenity 4
// does for options it no longer needs) from a line that says what broke.
struct ErrorLine {
    std::string text;
    bool remark = false;
};

ErrorLine readable_line(std::string_view line) {
    ErrorLine out;
    if (!line.empty() && line.front() == '(') {
        const std::size_t close = line.find("): ");
        if (close != std::string_view::npos && close < 64) line.remove_prefix(close + 3);
    }
    // The log domain and level: "Gtk-WARNING **: ", "Gdk-Message: ".
    if (const std::size_t colon = line.find(": "); colon != std::string_view::npos && colon < 64) {
        std::string_view head = line.substr(0, colon);
        if (head.size() > 3 && head.substr(head.size() - 3) == " **") head.remove_suffix(3);
        if (head.find(' ') == std::string_view::npos && head.find('-') != std::string_view::npos) {
            const std::string level = lower_ascii(head.substr(head.rfind('-') + 1));
            out.remark = level == "warning" || level == "message" || level == "info" || level == "debug";
            line.remove_prefix(colon + 2);
        }
    }
    if (starts_with_clock(line)) line.remove_prefix(line.find(": ") + 2);
    if (lower_ascii(line.substr(0, 8)) == "warning:") out.remark = true;

    std::string text = utf8_for_display(line);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    if (text.size() > k_dialog_error_line_max) {
        std::size_t cut = k_dialog_error_line_max;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        text += "…";
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    out.text = std::move(text);
    return out;
}

std::vector<ErrorLine> error_lines(std::string_view errors) {
    std::vector<ErrorLine> lines;
    while (!errors.empty()) {
        const std::size_t nl = errors.find('\n');
        ErrorLine line = readable_line(errors.substr(0, nl));
        if (!line.text.empty()) lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        errors.remove_prefix(nl + 1);
    }
    return lines;
}

// The first line that says what broke; none when there are only remarks.
std::optional<std::string> first_error(const std::vector<ErrorLine>& lines) {
    for (const ErrorLine& line : lines) {
        if (!line.remark) return line.text;
    }
    return std::nullopt;
}

// GDK says it at the level of a warning, so every line is looked at.
std::optional<std::string> display_failure(const std::vector<ErrorLine>& lines) {
    for (const ErrorLine& line : lines) {
        const std::string low = lower_ascii(line.text);
        for (std::string_view needle : k_display_failures) {
            if (low.find(needle) != std::string::npos) return line.text;
        }
    }
    return std::nullopt;
}

// "SIGTERM" for 15; thread-safe, unlike strsignal.
std::string signal_name(int sig) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
#endif
    return std::to_string(sig);
}

SaveDialogResult failure(SaveDialogResult::Kind kind, std::string reason) {
    SaveDialogResult r;
    r.kind = kind;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

// Exit 0 with a path is a pick. Exit 1 is the user's cancel (zenity and
// kdialog agree on it), unless the program said it could not reach the
// display, or there is no display left that it could have used. An end we
// brought about ourselves is a cancel too: nobody waits for that answer.
// Anything else the user should hear about, with the program's own first
// words on stderr: zenity's 5 (its timeout) or 255 (an error), a signal we
// did not send, exit 0 without a usable path.
SaveDialogResult interpret_dialog_end(const std::string& program, const DialogEnd& end,
                                      const DisplayCheck& no_display) {
    using Kind = SaveDialogResult::Kind;
    if (end.ended_by_us) return {};
    const std::vector<ErrorLine> lines = error_lines(end.errors);
    const std::optional<std::string> error = first_error(lines);
    const std::string said = error ? ": " + *error : std::string();
    switch (end.how) {
        case DialogEnd::How::exited:
            if (end.status == 0) {
                if (end.output_cut) return failure(Kind::failed, program + " gab eine zu lange Antwort zurück");
                // One path and the line feed after it. The name itself may
                // hold line feeds or bytes that are not UTF-8; both are kept.
                std::string path = end.output;
                if (!path.empty() && path.back() == '\n') path.pop_back();
                if (path.empty()) return failure(Kind::failed, program + " gab keinen Dateinamen zurück" + said);
                if (path.find('\0') != std::string::npos) {
                    return failure(Kind::failed, program + " gab einen ungültigen Dateinamen zurück");
                }
                SaveDialogResult r;
                r.kind = Kind::picked;
                r.path = std::move(path);
                return r;
            }
            if (end.status == 1) {
                if (std::optional<std::string> line = display_failure(lines)) {
                    // GDK names the program itself in some of its lines.
                    const std::string own = program + ": ";
                    if (line->rfind(own, 0) == 0) line->erase(0, own.size());
                    return failure(Kind::failed, own + *line);
                }
                if (std::optional<std::string> why = no_display ? no_display() : std::nullopt) {
                    return failure(Kind::failed, program + ": " + *why);
                }
                return {};
            }
            return failure(Kind::failed, program + " endete mit Exit-Code " + std::to_string(end.status) + said);
        case DialogEnd::How::killed:
            return failure(Kind::failed,
                           program + " wurde durch das Signal " + signal_name(end.status) + " beendet" + said);
        case DialogEnd::How::unknown:
            break;
    }
    return failure(Kind::failed, "das Ende von " + program + " ist unbekannt" + said);
}

}  // namespace fok
