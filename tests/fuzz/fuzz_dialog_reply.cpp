// How a dialog program's end is read: its exit, what it printed and what it
// said on stderr, all the child's own bytes. Properties: an end we brought
// about is a cancel; a pick comes only from exit 0 and is the reply less
// its one line feed, never empty and without NUL; a cancel carries nothing;
// a failure's reason is valid UTF-8 on one line without control
// characters, and names the program; the display is asked about only for a
// silent-looking exit 1.
#include "fuzz/fuzz_check.h"
#include "platform/posix/dialog_reply.h"
#include "utils/utf.h"

#include <optional>
#include <string>

using fok::DialogEnd;
using fok::SaveDialogResult;
using fok::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    DialogEnd end;
    end.how = static_cast<DialogEnd::How>(data[0] % 3);
    end.status = data[1];
    end.ended_by_us = (data[2] & 1) != 0;
    end.output_cut = (data[2] & 2) != 0;
    const bool display_gone = (data[2] & 4) != 0;
    const std::string_view rest = fok::fuzz::as_text(data + 4, size - 4);
    const std::size_t split = std::min<std::size_t>(data[3], rest.size());
    end.output = std::string(rest.substr(0, split));
    end.errors = std::string(rest.substr(split));

    bool asked = false;
    const fok::DisplayCheck check = [&]() -> std::optional<std::string> {
        asked = true;
        if (display_gone) return std::string("keine Anzeige");
        return std::nullopt;
    };
    const std::string program = "zenity";
    const SaveDialogResult r = fok::interpret_dialog_end(program, end, check);

    if (asked) {
        require(end.how == DialogEnd::How::exited && end.status == 1 && !end.ended_by_us,
                "the display is asked about only for an exit 1");
    }
    if (end.ended_by_us) require(r.kind == SaveDialogResult::Kind::cancelled, "an end we made is a cancel");
    switch (r.kind) {
        case SaveDialogResult::Kind::picked: {
            require(end.how == DialogEnd::How::exited && end.status == 0 && !end.output_cut,
                    "a pick comes only from a whole reply and exit 0");
            require(!r.path.empty() && r.path.find('\0') == std::string::npos, "a picked path is a name");
            require(r.path == end.output || r.path + "\n" == end.output, "the pick is the reply less its line feed");
            require(r.reason.empty(), "a pick has no reason");
            break;
        }
        case SaveDialogResult::Kind::cancelled:
            require(r.path.empty() && r.reason.empty(), "a cancel carries nothing");
            require(end.ended_by_us || (end.how == DialogEnd::How::exited && end.status == 1),
                    "only exit 1 is the user's cancel");
            break;
        case SaveDialogResult::Kind::unavailable:
        case SaveDialogResult::Kind::failed: {
            require(r.path.empty(), "a failure picks nothing");
            require(fok::is_valid_utf8(r.reason), "the reason is valid UTF-8");
            for (const char c : r.reason) {
                const auto u = static_cast<unsigned char>(c);
                require(u >= 0x20 && u != 0x7F, "the reason is one line without control characters");
            }
            require(r.reason.find(program) != std::string::npos, "the reason names the program");
            break;
        }
    }
    return 0;
}
