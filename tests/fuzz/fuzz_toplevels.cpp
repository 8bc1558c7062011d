// The compositor's foreign-toplevel events, in any order and with any
// bytes, through the fold the Wayland probe keeps. Properties: the fold
// holds one entry per open toplevel however many events came; its answer
// is the title of the oldest activated toplevel as of its last "done"
// (checked against a plain list kept here); the probe's title from that
// answer is valid UTF-8 of at most 255 UTF-16 units and one line once
// kept; no event touches a closed toplevel's memory (ASan).
#include "fuzz/fuzz_check.h"
#include "platform/wayland/toplevel_fold.h"
#include "utils/utf.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using fok::fuzz::require;

namespace {

using Fold = fok::wayland::ToplevelFold<unsigned>;

// What the compositor said of one toplevel, and what of it counts.
struct Said {
    unsigned handle;
    Fold::Toplevel* in_fold;
    std::optional<std::string> pending_title;
    std::optional<bool> pending_activated;
    std::optional<std::string> title;
    bool activated = false;
};

std::optional<std::string> expected_answer(const std::vector<Said>& open) {
    for (const Said& s : open) {
        if (s.activated) return s.title;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Fold fold;
    std::vector<Said> open;
    unsigned next_handle = 1;
    while (in.remaining_bytes() > 0) {
        const int event = in.ConsumeIntegralInRange(0, 4);
        if (event == 0 || open.empty()) {
            open.push_back({next_handle, &fold.add(next_handle), {}, {}, {}, false});
            ++next_handle;
            continue;
        }
        Said& s = open[in.ConsumeIntegralInRange<std::size_t>(0, open.size() - 1)];
        switch (event) {
            case 1: {
                // A protocol string ends at its first NUL.
                const std::string raw = in.ConsumeRandomLengthString(600);
                const std::string title(raw.c_str());
                Fold::title(*s.in_fold, title);
                s.pending_title = title;
                break;
            }
            case 2: {
                const std::vector<std::uint8_t> states =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 17));
                Fold::state(*s.in_fold, states.data(), states.size());
                bool activated = false;
                for (std::size_t at = 0; at + 4 <= states.size(); at += 4) {
                    std::uint32_t v = 0;
                    std::memcpy(&v, &states[at], 4);
                    activated = activated || v == Fold::k_activated;
                }
                s.pending_activated = activated;
                break;
            }
            case 3:
                Fold::done(*s.in_fold);
                if (s.pending_title) s.title = std::exchange(s.pending_title, std::nullopt);
                if (s.pending_activated) s.activated = *std::exchange(s.pending_activated, std::nullopt);
                break;
            default: {
                const unsigned gone = s.handle;
                fold.closed(gone);
                std::erase_if(open, [gone](const Said& o) { return o.handle == gone; });
                break;
            }
        }
        require(fold.size() == open.size(), "one entry per open toplevel");
        const auto answer = fold.activated_title();
        require(answer == expected_answer(open), "the answer is the oldest activated toplevel's title at its done");
        if (answer) {
            if (const auto title = fok::title_from_utf8(*answer)) {
                require(fok::is_valid_utf8(*title), "the probe's title is valid UTF-8");
                require(fok::utf8_to_utf16(*title)->size() <= fok::title_max_utf16_units, "and fits 255 units");
                const std::string kept = fok::one_line_title(*title);
                require(kept.find('\n') == std::string::npos, "a kept title is one line");
            }
        }
    }
    fold.clear([](unsigned) {});
    require(fold.size() == 0, "a cleared fold holds nothing");
    return 0;
}
