// Floods by the native flooding client (flood_client.cpp) against a title
// probe read as the frame loop reads it. The sway tests wait for the next
// window through sway's own query; KWin and GNOME Shell offer none, so there
// the next window must come within 2 s of the time one takes with nothing
// going on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foreground.h"
#include "wayland/wayland_test_support.h"

namespace fok::test {

using WindowArgs = std::function<std::vector<std::string>(const std::string& title)>;

// The flooding client's titles: a counter, a space, then letters.
inline bool is_flood_title(const std::optional<std::string>& title) {
    return title && !title->empty() && std::isdigit(static_cast<unsigned char>((*title)[0])) &&
           title->find(' ') != std::string::npos;
}

// Reads the probe as the program's frame loop does: a frame soon after each
// wake of the probe's (at most about 30 a second), which asks whether a
// change is pending, and the title every half second.
class LoopReader {
public:
    explicit LoopReader(ForegroundProbe& probe) : probe_(probe) {
        probe_.wake_on_change([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            woke_.notify_one();
        });
    }
    ~LoopReader() { probe_.wake_on_change({}); }
    LoopReader(const LoopReader&) = delete;
    LoopReader& operator=(const LoopReader&) = delete;

    // Frames until a title reading satisfies `done`, at most for `limit`.
    bool run_until(const std::function<bool(const std::optional<std::string>&)>& done,
                   std::chrono::milliseconds limit) {
        using namespace std::chrono_literals;
        const auto give_up = std::chrono::steady_clock::now() + limit;
        auto next_poll = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < give_up) {
            bool woken = false;
            {
                std::unique_lock lock(mutex_);
                woken = woke_.wait_until(lock, std::min(next_poll, give_up), [this] { return woken_; });
                woken_ = false;
            }
            if (woken) {
                std::this_thread::sleep_for(33ms);
                probe_.change_pending();
            }
            if (std::chrono::steady_clock::now() >= next_poll) {
                if (done(probe_.foreground_window_title())) return true;
                next_poll = std::chrono::steady_clock::now() + 500ms;
            }
        }
        return false;
    }

private:
    ForegroundProbe& probe_;
    std::mutex mutex_;
    std::condition_variable woke_;
    bool woken_ = false;
};

// Opens a window titled `title`; how long after its start its title is the
// probe's answer, none when not within 10 s. The window stays in `window`.
inline std::optional<std::chrono::milliseconds> time_to_take(LoopReader& reader, const WindowArgs& window_args,
                                                             const std::string& title, std::unique_ptr<Child>& window) {
    const auto started = std::chrono::steady_clock::now();
    window = std::make_unique<Child>(window_args(title));
    if (!window->started()) return std::nullopt;
    if (!reader.run_until([&](const std::optional<std::string>& t) { return t == title; },
                          std::chrono::milliseconds(10000))) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

// One flood of the hostile-desktop tests: the flooding client's arguments.
struct Flood {
    const char* name;
    std::vector<std::string> args;
};

// The floods, made by the client at `flooder`; the title floods last
// `title_seconds`, the churn 6 s.
inline std::vector<Flood> hostile_floods(const std::string& flooder, int title_seconds) {
    const std::string seconds = std::to_string(title_seconds);
    return {
        {"4 KB titles, 500 a second", {flooder, "titles", "3900", "500", seconds}},
        {"210-byte titles, 3800 a second", {flooder, "titles", "210", "3800", seconds}},
        {"10,000 windows made and closed", {flooder, "churn", "10000", "6"}},
    };
}

// Runs `flood` to its end while `reader` reads the probe. The flooding
// client must survive it whole, or the compositor did not flood us; a title
// flood's window must have been in front at some reading.
inline void expect_flood_ran(LoopReader& reader, const Flood& flood) {
    Child flooder(flood.args);
    ASSERT_TRUE(flooder.started());
    bool saw_flood = false;
    reader.run_until(
        [&](const std::optional<std::string>& title) {
            saw_flood = saw_flood || is_flood_title(title);
            return !flooder.running();
        },
        std::chrono::milliseconds(60000));
    ASSERT_FALSE(flooder.running()) << "the flood did not end";
    EXPECT_EQ(flooder.wait(), 0) << "the compositor dropped the flooding client";
    if (flood.args[1] == "titles") {
        EXPECT_TRUE(saw_flood) << "the flooding window was never in front";
    }
}

// Each flood in turn, then a new window that must be taken within 2 s of
// the time one takes with nothing going on.
inline void expect_titles_survive_floods(ForegroundProbe& probe, const WindowArgs& window_args,
                                         const std::string& flooder) {
    using namespace std::chrono_literals;
    LoopReader reader(probe);
    std::unique_ptr<Child> calm;
    const auto usual = time_to_take(reader, window_args, "Ohne Flut", calm);
    ASSERT_TRUE(usual) << "a window was not taken even without a flood";
    std::printf("a window without a flood: %lld ms\n", static_cast<long long>(usual->count()));

    int round = 0;
    for (const Flood& flood : hostile_floods(flooder, 10)) {
        SCOPED_TRACE(flood.name);
        expect_flood_ran(reader, flood);
        if (::testing::Test::HasFatalFailure()) return;

        std::unique_ptr<Child> window;
        const auto taken = time_to_take(reader, window_args, "Nach der Flut " + std::to_string(++round), window);
        ASSERT_TRUE(taken) << "answered " << probe.foreground_window_title().value_or("none");
        std::printf("%s: the next window in %lld ms\n", flood.name, static_cast<long long>(taken->count()));
        EXPECT_LT(*taken, *usual + 2s);
    }
}

}  // namespace fok::test
