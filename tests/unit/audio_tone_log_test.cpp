// play_tone's failure paths: the crash-log line of each stage in the working
// directory, and the error still returned when the log cannot be written.
#include "audio/audio.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fok::audio {
namespace {

namespace fs = std::filesystem;
using test::FakeAudio;

// Runs each test in a fresh temporary working directory.
class ToneLogTest : public ::testing::Test {
protected:
    std::string log_contents() const { return cwd_.panic_log(); }

    test::TempCwd cwd_;
    const fs::path& dir_ = cwd_.dir();
};

TEST_F(ToneLogTest, EachStageWritesItsOwnLine) {
    struct Case {
        OutputError::Stage stage;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {OutputError::Stage::stream, "No such audio device",
         "Fehler beim Erstellen des Audio-Streams: No such audio device\n"},
        {OutputError::Stage::sink, "Out of memory", "Fehler beim Erstellen des Sinks: Out of memory\n"},
        {OutputError::Stage::stream, "Gerät fehlt: ü", "Fehler beim Erstellen des Audio-Streams: Gerät fehlt: ü\n"},
        {OutputError::Stage::sink, "", "Fehler beim Erstellen des Sinks: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove(dir_ / "panic_log.txt");
        FakeAudio out;
        out.fail_on(1, OutputError{c.stage, c.text});
        EXPECT_EQ(play_tone(out, 1000, 300), std::optional<std::string>(c.text));
        EXPECT_EQ(log_contents(), c.line);
    }
}

TEST_F(ToneLogTest, LinesAreAppendedAndSuccessWritesNothing) {
    {
        std::ofstream earlier(dir_ / "panic_log.txt", std::ios::binary);
        earlier << "Panik: vorher\n";
    }
    FakeAudio ok;
    EXPECT_EQ(play_tone(ok, 440, 100), std::nullopt);
    EXPECT_EQ(log_contents(), "Panik: vorher\n");

    FakeAudio failing;
    failing.fail_on(1, OutputError{OutputError::Stage::stream, "a"});
    play_tone(failing, 440, 100);
    failing.fail_on(2, OutputError{OutputError::Stage::sink, "b"});
    play_tone(failing, 440, 100);
    EXPECT_EQ(log_contents(),
              "Panik: vorher\n"
              "Fehler beim Erstellen des Audio-Streams: a\n"
              "Fehler beim Erstellen des Sinks: b\n");
}

TEST_F(ToneLogTest, NoLogFileAtAllOnSuccess) {
    FakeAudio ok;
    EXPECT_EQ(play_tone(ok, 440, 100), std::nullopt);
    EXPECT_FALSE(fs::exists(dir_ / "panic_log.txt"));
}

TEST_F(ToneLogTest, UnwritableLogStillReturnsTheError) {
    // Nobody, not even root, can create a file in /proc/self.
    fs::current_path("/proc/self");
    ASSERT_FALSE(std::ofstream("panic_log.txt").is_open()) << "expected an unwritable directory";
    for (const auto stage : {OutputError::Stage::stream, OutputError::Stage::sink}) {
        FakeAudio out;
        out.fail_on(1, OutputError{stage, "kein Gerät"});
        EXPECT_EQ(play_tone(out, 1500, 300), std::optional<std::string>("kein Gerät"));
        EXPECT_EQ(out.tone_calls(), 1);
    }
    EXPECT_FALSE(fs::exists("/proc/self/panic_log.txt"));

    // play_beep too: the first failure ends it, whatever the log did.
    FakeAudio out;
    out.fail_on(1, OutputError{OutputError::Stage::stream, "kein Gerät"});
    EXPECT_EQ(play_beep(out), std::optional<std::string>("kein Gerät"));
    EXPECT_EQ(out.events.size(), 1u);
}

}  // namespace
}  // namespace fok::audio
