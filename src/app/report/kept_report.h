// The run's report kept on disk while the user wants it saved, so that an
// end that runs none of our code (a kill, a crash, a power cut) costs the
// last seconds, not the day. It decides when to write and what the file is;
// the text comes from the caller, the writing from the disk seam.
#pragma once

#include "app/report/report_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "utils/duration.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fok {

class KeptReport {
public:
    // A changed report is rewritten at most this often: what a kill costs
    // while the report is short (a day's ordinary work; 1,000 titles even of
    // 255 characters each).
    static constexpr Duration k_rewrite_every = Duration::from_secs(10);
    // A longer report waits longer for its rewrite, so that the rewrites of
    // any stretch of `k_write_budget_window` hand the disk at most
    // `k_write_budget` bytes: a title that ticks (a clock in a browser tab)
    // brings a new title a second, and its megabytes rewritten every
    // `k_rewrite_every` would be gigabytes a day.
    static constexpr std::uint64_t k_write_budget = 100'000'000;
    static constexpr Duration k_write_budget_window = Duration::from_secs(3600);
    // But never longer than this: what a kill costs at the most. A report
    // too long for the budget at this pace (beyond 3.2 MB, some 60,000
    // ticking titles) is rewritten at this pace all the same.
    static constexpr Duration k_rewrite_ceiling = Duration::from_secs(120);
    // Every rewrite's bytes are on the disk before they take the name; the
    // new name itself (the folder) is forced about this often: what a power
    // cut costs at most, on a file system that keeps renames in its cache.
    static constexpr Duration k_force_every = Duration::from_secs(60);

    using Text = std::function<std::string()>;

    explicit KeptReport(Disk& disk) : disk_(disk) {}

    // Once a frame. While `wanted`, the run owns one report file (claimed
    // by the usual rule the first time) and keeps it current; when no longer
    // wanted, the file is removed. `text` is asked only when a write is due.
    void update(bool wanted, Instant now, const Text& text);

    // At exit, when wanted: the final report replaces the run's file, or
    // takes a new name when the run has none (any more).
    void finish(const Text& text);

    // The run's file, while it has one.
    const std::optional<std::string>& path() const { return path_; }

    // How long a changed report of `bytes` waits for its rewrite: at least
    // `k_rewrite_every`, at most `k_rewrite_ceiling`, and in between long
    // enough that an hour of such rewrites leaves room in the budget for one
    // more.
    static Duration rewrite_period(std::size_t bytes);

    // What the user should know since the last call (the report had to
    // move to another file, or cannot be written any more); handed out
    // once, empty when nothing happened.
    std::string take_note() { return std::exchange(note_, {}); }

private:
    bool still_ours();
    void claim(const std::string& text, Instant now);
    void rewrite(const std::string& text, Instant now, Durability durability);
    bool move_elsewhere(const std::string& text, const FileWriteResult& failed, bool quiet);
    void settle(Instant now);
    void take(const std::optional<FileState>& written);
    void forget();

    Disk& disk_;
    std::optional<std::string> path_;
    std::optional<FileState> state_;      // the file as our last write left it
    std::unique_ptr<Disk::Hold> held_;    // keeps its number from passing to another file
    std::string written_;                 // what the file holds
    std::optional<Instant> last_look_;    // the text last compared, or a write tried
    std::optional<Instant> last_forced_;  // the file's name last put on the disk itself
    bool settled_ = true;                 // `written_` is on the disk under its name
    bool failing_ = false;                // a failure told, not again until a success
    std::string note_;                    // for the status line, not yet taken

    // The pace of the rewrites, apart from what the file is.
    bool rewrite_due(Instant now) const;
    bool within_budget(Instant now, std::size_t bytes);
    Instant budget_frees(Instant now, std::size_t bytes) const;
    void spend(Instant now, std::size_t bytes);

    struct Spent {
        Instant at;
        std::size_t bytes;
    };
    std::deque<Spent> spent_;            // the writes of the last budget window, oldest first
    std::uint64_t spent_bytes_ = 0;      // their bytes
    std::optional<Instant> held_until_;  // a changed report waits for the budget until then
};

}  // namespace fok
