// The reading of a dialog program's end without a process: what any bytes on
// its stdout and stderr can become. The real children are in
// tests/e2e/zenity_dialog_test.cpp.
#include "platform/posix/dialog_reply.h"

#include "utils/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace fok {
namespace {

using Kind = SaveDialogResult::Kind;
using How = DialogEnd::How;

const DisplayCheck k_display_there = [] { return std::optional<std::string>(); };

// Whatever a broken or hostile program writes, the reason stays one line of
// valid UTF-8 of bounded length, and a pick is exactly the reply without
// its last line feed.
TEST(DialogReply, AnyBytesGiveOneReadableLineOrTheExactPath) {
    std::mt19937 random(20250305);  // fixed: a failure can be replayed
    const std::string alphabet[] = {"\n",
                                    "\r",
                                    "\t",
                                    "\x1b[0m",
                                    std::string(1, '\0'),
                                    "\xFF",
                                    "\xC3",
                                    "\xA4",
                                    "ä",
                                    "(zenity:1): ",
                                    "Gtk-WARNING **: ",
                                    "12:00:00.000: ",
                                    ": ",
                                    "Warning: ",
                                    "cannot open display",
                                    "x",
                                    " ",
                                    "/"};
    auto bytes = [&](std::size_t most) {
        std::string s;
        const std::size_t pieces = random() % most;
        for (std::size_t i = 0; i < pieces; ++i) s += alphabet[random() % std::size(alphabet)];
        return s;
    };
    const std::size_t bound = 2 * k_dialog_error_line_max + 100;
    for (int round = 0; round < 20000; ++round) {
        DialogEnd end;
        end.how = static_cast<How>(random() % 3);
        end.status = static_cast<int>(random() % 4) - 1 + (random() % 8 == 0 ? 250 : 0);
        end.ended_by_us = random() % 16 == 0;
        end.output = bytes(random() % 4 == 0 ? 400 : 8);
        end.output_cut = random() % 32 == 0;
        end.errors = bytes(random() % 4 == 0 ? 400 : 12);
        const SaveDialogResult r = interpret_dialog_end("zenity", end, k_display_there);
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (r.kind == Kind::picked) {
            ASSERT_EQ(end.how, How::exited);
            ASSERT_EQ(end.status, 0);
            ASSERT_FALSE(end.output_cut);
            std::string expected = end.output;
            if (!expected.empty() && expected.back() == '\n') expected.pop_back();
            ASSERT_EQ(r.path, expected);
            ASSERT_FALSE(r.path.empty());
            ASSERT_EQ(r.path.find('\0'), std::string::npos);
            ASSERT_TRUE(r.reason.empty());
            continue;
        }
        ASSERT_TRUE(r.path.empty());
        ASSERT_TRUE(is_valid_utf8(r.reason)) << r.reason;
        ASSERT_LT(r.reason.size(), bound) << r.reason;
        for (const char c : r.reason) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << r.reason;
        if (r.kind == Kind::cancelled) {
            ASSERT_TRUE(r.reason.empty());
            ASSERT_TRUE(end.ended_by_us || (end.how == How::exited && end.status == 1)) << "a cancel nobody gave";
        } else {
            ASSERT_EQ(r.kind, Kind::failed);
            ASSERT_EQ(r.reason.rfind("zenity", 0) == 0 || r.reason.rfind("das Ende von zenity", 0) == 0, true)
                << r.reason;
        }
    }
}

// The display check is asked only where GDK's silent exit could hide a lost
// display, and its phrase is the reason.
TEST(DialogReply, TheDisplayIsCheckedOnlyForASilentExitOne) {
    int asked = 0;
    const DisplayCheck gone = [&] {
        ++asked;
        return std::optional<std::string>("keine Anzeige erreichbar (DISPLAY=:7)");
    };
    DialogEnd end;
    end.how = How::exited;
    end.status = 1;
    SaveDialogResult r = interpret_dialog_end("zenity", end, gone);
    EXPECT_EQ(r.kind, Kind::failed);
    EXPECT_EQ(r.reason, "zenity: keine Anzeige erreichbar (DISPLAY=:7)");
    EXPECT_EQ(asked, 1);

    struct Case {
        How how;
        int status;
        bool ended_by_us;
        std::string output;
    };
    const Case others[] = {{How::exited, 0, false, "/a.txt\n"},
                           {How::exited, 1, true, ""},
                           {How::exited, 5, false, ""},
                           {How::killed, 9, false, ""},
                           {How::unknown, 0, false, ""}};
    for (const Case& c : others) {
        end.how = c.how;
        end.status = c.status;
        end.ended_by_us = c.ended_by_us;
        end.output = c.output;
        interpret_dialog_end("zenity", end, gone);
    }
    EXPECT_EQ(asked, 1);

    // No check at all: a silent exit 1 is the cancel it says it is.
    end = DialogEnd{How::exited, 1, false, "", false, ""};
    EXPECT_EQ(interpret_dialog_end("zenity", end, nullptr).kind, Kind::cancelled);
}

}  // namespace
}  // namespace fok
