// The real SDL output end to end: tones through SDL's disk audio driver, read
// back from the files it writes, the failure path of a driver that does not
// exist, and a driver stuck writing into a FIFO nobody reads. Every case plays in a forked child, so SDL starts fresh
// there with its own environment and the parent never touches SDL.
#include "audio/audio.h"
#include "audio/output_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fok::audio {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- child side

struct ToneRecord {
    std::string file;
    std::uint32_t frequency = 0;
    std::uint32_t ms = 0;
    detail::DeviceFormat format;
    double elapsed_ms = 0;
};

// Wraps the real output and points the disk driver at a new file before each
// tone: the driver truncates its file on every open, and every tone opens.
class FilePerTone final : public AudioOutput {
public:
    FilePerTone(fs::path dir, std::vector<ToneRecord>& records) : dir_(std::move(dir)), records_(records) {
        real_ = detail::make_sdl_output([this](const detail::DeviceFormat& f) { records_.back().format = f; });
    }

    std::optional<OutputError> play_to_end(SineWave wave, Deadline give_up_at) override {
        ToneRecord r;
        r.file = (dir_ / ("tone" + std::to_string(records_.size()) + ".raw")).string();
        r.frequency = static_cast<std::uint32_t>(wave.frequency);
        r.ms = static_cast<std::uint32_t>(wave.total_duration().secs * 1000 + wave.total_duration().nanos / 1'000'000);
        ::setenv("SDL_DISKAUDIOFILE", r.file.c_str(), 1);
        records_.push_back(r);
        const auto start = std::chrono::steady_clock::now();
        auto error = real_->play_to_end(std::move(wave), give_up_at);
        records_.back().elapsed_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return error;
    }
    void pause(std::chrono::milliseconds ms) override { real_->pause(ms); }

private:
    fs::path dir_;
    std::vector<ToneRecord>& records_;
    std::unique_ptr<AudioOutput> real_;
};

void write_manifest(const fs::path& dir, const std::vector<ToneRecord>& records) {
    std::ofstream out(dir / "manifest.txt");
    for (const ToneRecord& r : records) {
        out << r.file << ' ' << r.frequency << ' ' << r.ms << ' ' << r.format.rate << ' ' << r.format.channels << ' '
            << r.format.sdl_format << ' ' << r.format.buffer_frames << ' ' << r.elapsed_ms << '\n';
    }
}

[[noreturn]] void child_fail(const std::string& why) {
    std::cerr << why << std::endl;
    std::exit(1);
}

// Plays range corners and the melody-or-random alert through the disk driver.
[[noreturn]] void child_play_to_disk(const fs::path& dir) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    fs::current_path(dir);
    std::vector<ToneRecord> records;
    {
        FilePerTone out(dir, records);
        for (const auto& [hz, ms] : {std::pair{1000u, 300u}, std::pair{2000u, 100u}, std::pair{200u, 700u}}) {
            if (auto error = play_tone(out, hz, ms)) child_fail("play_tone failed: " + *error);
        }
        if (auto error = play_beep(out)) child_fail("play_beep failed: " + *error);
    }
    write_manifest(dir, records);
    std::exit(0);
}

// With a driver that does not exist: the first tone fails, twice in a row.
[[noreturn]] void child_missing_driver(const fs::path& dir) {
    ::setenv("SDL_AUDIODRIVER", "fok_no_such_driver", 1);
    fs::current_path(dir);
    std::vector<ToneRecord> records;
    FilePerTone out(dir, records);
    std::ofstream errors(dir / "errors.txt");
    for (int i = 0; i < 2; ++i) {
        const auto error = play_beep(out);
        if (!error) child_fail("play_beep succeeded without a driver");
        errors << *error << '\n';
        errors.flush();
        if (i == 0) fs::copy_file(dir / "panic_log.txt", dir / "log_after_first.txt");
    }
    errors.close();
    write_manifest(dir, records);
    std::exit(0);
}

// How the FIFO the disk driver writes into is left unread.
enum class Unread {
    full,       // a reader holds it open and has stopped reading: writes block
    no_reader,  // nobody ever opens it for reading: opening it blocks
};

// The alert on a device that hangs, twice, then the end of the process with
// SDL's side still stuck: each beep's outcome and how long it held the
// caller go to results.txt. Ends through exit(), as the program does.
[[noreturn]] void child_stalled_fifo(const fs::path& dir, Unread how) {
    // A child that hangs ends itself, so the test fails instead of waiting.
    ::alarm(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(8 * k_stall_grace).count()));
    fs::current_path(dir);
    const fs::path fifo = dir / "stalled.fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) child_fail("mkfifo failed");
    if (how == Unread::full) {
        // Held open for the whole life of the process and never read; filled
        // to the brim first, so the driver's very first write blocks.
        if (::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) < 0) child_fail("no reader");
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) child_fail("no writer");
        const std::vector<char> block(4096, 0);
        while (::write(writer, block.data(), block.size()) > 0) {
        }
        ::close(writer);
    }
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);

    std::ofstream results(dir / "results.txt");
    auto out = guard_output(detail::make_sdl_output({}));
    for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto error = play_beep(*out);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        results << (error ? *error : std::string("ok")) << '\t' << ms << '\n';
        results.flush();
    }
    results.close();
    out.reset();
    end_process(0);
}

// --------------------------------------------------------------- parent side

class AudioSdlE2e : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "fok-audio-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        fs::current_path(previous_);
        if (!HasFailure()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        } else {
            std::cerr << "kept for inspection: " << dir_ << '\n';
        }
    }

    std::vector<ToneRecord> read_manifest() const {
        std::vector<ToneRecord> records;
        std::ifstream in(dir_ / "manifest.txt");
        ToneRecord r;
        int format = 0;
        while (in >> r.file >> r.frequency >> r.ms >> r.format.rate >> r.format.channels >> format >>
               r.format.buffer_frames >> r.elapsed_ms) {
            r.format.sdl_format = static_cast<std::uint16_t>(format);
            records.push_back(r);
        }
        return records;
    }

    static std::vector<std::string> lines_of(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path previous_;
    fs::path dir_;
};

// Channel 0 of a raw file in the given SDL format, as floats in [-1, 1].
std::vector<float> decode_first_channel(const std::vector<unsigned char>& raw, const detail::DeviceFormat& f) {
    const auto format = static_cast<SDL_AudioFormat>(f.sdl_format);
    const std::size_t bytes = SDL_AUDIO_BITSIZE(format) / 8;
    const std::size_t frame = bytes * static_cast<std::size_t>(f.channels);
    std::vector<float> out;
    for (std::size_t at = 0; at + frame <= raw.size(); at += frame) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < bytes; ++b) {
            const std::size_t shift = SDL_AUDIO_ISBIGENDIAN(format) ? (bytes - 1 - b) : b;
            bits |= static_cast<std::uint32_t>(raw[at + b]) << (8 * shift);
        }
        if (SDL_AUDIO_ISFLOAT(format)) {
            float v;
            std::memcpy(&v, &bits, sizeof v);
            out.push_back(v);
        } else {
            const double full = std::ldexp(1.0, static_cast<int>(8 * bytes - 1));
            double v =
                SDL_AUDIO_ISSIGNED(format)
                    ? static_cast<double>(static_cast<std::int32_t>(bits << (32 - 8 * bytes)) >> (32 - 8 * bytes))
                    : static_cast<double>(bits) - full;
            out.push_back(static_cast<float>(v / full));
        }
    }
    return out;
}

struct Stretch {
    std::size_t begin, end;  // [begin, end) of samples above the noise floor
};

// Stretches of sound, bridging the few near-zero samples around each zero
// crossing.
std::vector<Stretch> sounding_stretches(const std::vector<float>& s, std::size_t max_gap) {
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) <= 1e-3f) continue;
        if (!out.empty() && i - out.back().end <= max_gap) {
            out.back().end = i + 1;
        } else {
            out.push_back(Stretch{i, i + 1});
        }
    }
    return out;
}

// Frequency from the first and last zero crossing, each placed between its
// two samples by linear interpolation.
double measured_frequency(const std::vector<float>& s, Stretch st, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = st.begin + 1; i < st.end; ++i) {
        const float a = s[i - 1], b = s[i];
        if ((a < 0) != (b < 0) && a != b) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / 2.0 / ((last - first) / rate);
}

TEST_F(AudioSdlE2e, TonesReachTheDiskDriverWithTheirLengthPitchAndLevel) {
    EXPECT_EXIT(child_play_to_disk(dir_), ::testing::ExitedWithCode(0), "");

    const auto records = read_manifest();
    // Three single tones plus the alert's two (melody) or one to four (random).
    ASSERT_GE(records.size(), 4u);
    ASSERT_LE(records.size(), 7u);
    EXPECT_FALSE(fs::exists(dir_ / "panic_log.txt"));

    for (const ToneRecord& r : records) {
        SCOPED_TRACE(testing::Message() << r.frequency << " Hz, " << r.ms << " ms, device " << r.format.rate << " Hz x"
                                        << r.format.channels << " format 0x" << std::hex << r.format.sdl_format);
        ASSERT_GT(r.format.rate, 0);
        ASSERT_GT(r.format.channels, 0);
        std::ifstream in(r.file, std::ios::binary);
        ASSERT_TRUE(in) << r.file;
        const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto samples = decode_first_channel(raw, r.format);

        const std::size_t max_gap = static_cast<std::size_t>(r.format.rate / 1000);  // 1 ms
        const auto stretches = sounding_stretches(samples, max_gap);
        ASSERT_EQ(stretches.size(), 1u) << "one tone per file";
        const Stretch tone = stretches[0];

        const double expected_len = r.ms * static_cast<double>(r.format.rate) / 1000.0;
        EXPECT_NEAR(static_cast<double>(tone.end - tone.begin), expected_len, r.format.buffer_frames);
        EXPECT_NEAR(measured_frequency(samples, tone, r.format.rate), r.frequency, 1.0 + r.frequency * 0.005);

        float peak = 0;
        for (std::size_t i = tone.begin; i < tone.end; ++i) peak = std::max(peak, std::abs(samples[i]));
        EXPECT_GT(peak, 0.15f);
        EXPECT_LT(peak, 0.21f);

        // A device in the tone's own format gets the samples untouched: the
        // whole tone bit for bit, and nothing but silence around it.
        if (r.format.sdl_format == AUDIO_F32SYS && r.format.channels == 1 && r.format.rate == 44100) {
            ASSERT_GE(tone.begin, 1u);
            const std::size_t start = tone.begin - 1;  // the first sample is an exact 0
            SineWave expected(static_cast<float>(r.frequency), r.ms);
            std::size_t i = start;
            while (auto s = expected.next()) {
                ASSERT_LT(i, samples.size());
                ASSERT_EQ(samples[i], *s) << "sample " << (i - start);
                ++i;
            }
            for (std::size_t j = 0; j < samples.size(); ++j) {
                if (j < start || j >= i) {
                    ASSERT_EQ(samples[j], 0.0f) << "outside the tone at " << j;
                }
            }
            // At least one buffer of silence after the tone: it was played out
            // before the device was closed.
            EXPECT_GE(samples.size() - i, static_cast<std::size_t>(r.format.buffer_frames) / 2);
        }

        // The caller blocked while the device played the tone.
        const double buffer_ms = 1000.0 * r.format.buffer_frames / r.format.rate;
        EXPECT_GE(r.elapsed_ms, r.ms - buffer_ms);
        std::cout << "[ measured ] " << r.frequency << " Hz " << r.ms << " ms tone: play_to_end took " << r.elapsed_ms
                  << " ms (device buffer " << buffer_ms << " ms)\n";
    }
}

TEST_F(AudioSdlE2e, MissingDriverFailsTheFirstToneWithOneLogLinePerBeep) {
    EXPECT_EXIT(child_missing_driver(dir_), ::testing::ExitedWithCode(0), "");

    const auto errors = lines_of(dir_ / "errors.txt");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_EQ(errors[0], errors[1]) << "each call fails the same way";
    // Each beep stopped at its first tone: no device was ever opened.
    EXPECT_TRUE(read_manifest().size() == 2u);
    for (const ToneRecord& r : read_manifest()) EXPECT_EQ(r.format.rate, 0);

    const std::string line = "Fehler beim Erstellen des Audio-Streams: " + errors[0];
    EXPECT_EQ(lines_of(dir_ / "log_after_first.txt"), std::vector<std::string>{line});
    EXPECT_EQ(lines_of(dir_ / "panic_log.txt"), (std::vector<std::string>{line, line}));
}

// The real driver stuck in the kernel: the beep gives up its tone at the
// alert's deadline with the stall's own text and one log line, the next beep
// is refused at once, and the process still ends with status 0 although
// SDL's audio thread (or the tone's thread, in the open) never comes back.
TEST_F(AudioSdlE2e, AStalledFifoGivesUpTheToneAndLetsTheProcessEnd) {
    struct Case {
        const char* what;
        Unread how;
    };
    for (const Case c :
         {Case{"a reader that stopped reading", Unread::full}, Case{"no reader at all", Unread::no_reader}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "run");
        fs::create_directory(dir_ / "run");
        EXPECT_EXIT(child_stalled_fifo(dir_ / "run", c.how), ::testing::ExitedWithCode(0), "");

        const auto results = lines_of(dir_ / "run" / "results.txt");
        ASSERT_EQ(results.size(), 2u);
        const auto tab = results[0].find('\t');
        ASSERT_NE(tab, std::string::npos);
        EXPECT_EQ(results[0].substr(0, tab), k_stall_text);
        // Every alert's first tone is at least the shortest random one; the
        // beep waited out that much and the grace before giving up.
        const double first_ms = std::stod(results[0].substr(tab + 1));
        const double grace_ms = std::chrono::duration<double, std::milli>(k_stall_grace).count();
        EXPECT_GE(first_ms, 100 + grace_ms);
        std::cout << "[ measured ] " << c.what << ": the stalled beep held its caller " << first_ms << " ms\n";

        const auto second_tab = results[1].find('\t');
        ASSERT_NE(second_tab, std::string::npos);
        EXPECT_EQ(results[1].substr(0, second_tab), k_still_stuck_text);
        std::cout << "[ measured ] the beep after it: " << results[1].substr(second_tab + 1) << " ms\n";

        EXPECT_EQ(
            lines_of(dir_ / "run" / "panic_log.txt"),
            (std::vector<std::string>{std::string("Fehler beim Abspielen des Tons: ") + k_stall_text,
                                      std::string("Fehler beim Erstellen des Audio-Streams: ") + k_still_stuck_text}));
    }
}

}  // namespace
}  // namespace fok::audio
