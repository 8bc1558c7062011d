// When the kept report is written, forced, claimed anew or removed.
#include "app/report/kept_report.h"

#include "platform/crash_log.h"
#include "utils/utf.h"

#include <algorithm>
#include <utility>

namespace fok {
namespace {

bool at_least(Instant now, const std::optional<Instant>& since, Duration span) {
    return !since || duration_between(*since, now) >= span;
}

std::uint64_t micros_of(Duration d) {
    return d.secs * 1'000'000 + d.nanos / 1000;
}

std::string failure_line(const std::string& path, const FileWriteResult& result) {
    const char* what = result.kind == FileWriteResult::Kind::refused ? "Fehler beim Ersetzen der Datei "
                                                                     : "Fehler beim Schreiben der Datei ";
    return what + path + ": " + result.error;
}

}  // namespace

void KeptReport::update(bool wanted, Instant now, const Text& text) {
    if (!wanted) {
        if (path_ && still_ours()) disk_.remove(*path_);
        forget();
        held_until_.reset();
        return;
    }
    if (!path_) {
        // Ticked just now, or every claim so far failed: those are tried
        // again at the rewrite pace, not at every frame.
        if (at_least(now, last_look_, k_rewrite_every)) {
            const std::string current = text();
            claim(current, now);
            spend(now, current.size());
        }
        return;
    }
    if (rewrite_due(now)) {
        // Looked at no more often than it may be written: a paused run with
        // a long table does not build its text every second for nothing,
        // and a long table is made text about once per rewrite.
        last_look_ = now;
        held_until_.reset();
        std::string current = text();
        if (current != written_) {
            if (within_budget(now, current.size())) {
                rewrite(current, now,
                        at_least(now, last_forced_, k_force_every) ? Durability::forced : Durability::cached);
                spend(now, current.size());
                return;
            }
            // Grown since the last write, past what this hour has room
            // for: written the moment it has.
            held_until_ = budget_frees(now, current.size());
        }
    }
    // Nothing new to write, but the last write's name only sits in the
    // cache: put it on the disk without writing the file again.
    if (!settled_ && at_least(now, last_forced_, k_force_every)) settle(now);
}

Duration KeptReport::rewrite_period(std::size_t bytes) {
    if (bytes >= k_write_budget) return k_rewrite_ceiling;
    // Rewrites of `bytes` at this pace fill the budget less one such
    // rewrite, so the hour that ends with a larger one still keeps to it:
    // bytes * window / (budget - bytes), rounded up to whole microseconds
    // (a product of nanoseconds would not fit).
    const std::uint64_t room = k_write_budget - bytes;
    const std::uint64_t us = (bytes * micros_of(k_write_budget_window) + room - 1) / room;
    if (us >= micros_of(k_rewrite_ceiling)) return k_rewrite_ceiling;
    return std::max(Duration::from_nanos(us * 1000), k_rewrite_every);
}

bool KeptReport::rewrite_due(Instant now) const {
    if (held_until_) return now >= *held_until_;
    return at_least(now, last_look_, rewrite_period(written_.size()));
}

bool KeptReport::within_budget(Instant now, std::size_t bytes) {
    while (!spent_.empty() && duration_between(spent_.front().at, now) >= k_write_budget_window) {
        spent_bytes_ -= spent_.front().bytes;
        spent_.pop_front();
    }
    if (spent_bytes_ + bytes <= k_write_budget) return true;
    // What a kill may cost wins over the budget.
    return spent_.empty() || duration_between(spent_.back().at, now) >= k_rewrite_ceiling;
}

Instant KeptReport::budget_frees(Instant now, std::size_t bytes) const {
    // The ceiling, unless the oldest writes leave the window before it.
    Instant until = spent_.empty() ? now : spent_.back().at + k_rewrite_ceiling;
    std::uint64_t left = spent_bytes_;
    for (const Spent& s : spent_) {
        left -= s.bytes;
        const Instant gone = s.at + k_write_budget_window;
        if (gone >= until) break;
        if (left + bytes <= k_write_budget) return std::max(gone, now);
    }
    return until;
}

void KeptReport::spend(Instant now, std::size_t bytes) {
    spent_.push_back({now, bytes});
    spent_bytes_ += bytes;
}

void KeptReport::finish(const Text& text) {
    const std::string final_text = text();
    if (path_ && still_ours()) {
        const FileWriteResult result = write_whole_file(disk_, *path_, final_text, Placement::replace);
        if (result.ok()) return;
        // The file from the last rewrite stays as it is; the final report
        // goes under another name, or, with nowhere to go, the log says why
        // the last seconds are missing from it.
        if (move_elsewhere(final_text, result, /*quiet=*/false)) return;
        // A full working folder has had its line from the new-name rule.
        const bool told = folder_of(*path_) == "." && result.kind != FileWriteResult::Kind::refused;
        if (!told) append_panic_log(failure_line(*path_, result));
        return;
    }
    write_under_new_name(disk_, final_text);
}

bool KeptReport::still_ours() {
    // Deleted, renamed away, or the name given to another file (another
    // run's claim after the user deleted ours): not ours to write. The
    // number may be the one ours had (FAT gives a deleted file's place to
    // the next file), the size and time our last write left may not. A file
    // someone else wrote into is no longer ours either: their words stay.
    if (!state_) return false;
    const std::optional<FileState> now = disk_.state(*path_);
    if (!now) return false;
    if (*now == *state_) return true;
    // Only the time moved: FAT keeps two seconds and exFAT ten milliseconds
    // of what the system first reported, and gives that back once it reads
    // the entry from the disk again; a share's server may report its own
    // time. Still our bytes, still our file.
    if (now->id != state_->id || now->size != state_->size || !disk_.reads_as(*path_, written_)) return false;
    state_ = now;
    return true;
}

void KeptReport::claim(const std::string& text, Instant now) {
    last_look_ = now;
    std::optional<ClaimedReport> claimed = write_under_new_name(disk_, text, failing_);
    if (!claimed) {
        failing_ = true;
        return;
    }
    path_ = std::move(claimed->path);
    take(claimed->state);
    written_ = text;
    // A claim is forced: the name must last as long as the run counts on it.
    last_forced_ = now;
    settled_ = true;
    failing_ = false;
}

void KeptReport::rewrite(const std::string& text, Instant now, Durability durability) {
    if (!still_ours()) {
        forget();
        claim(text, now);
        return;
    }
    last_look_ = now;
    const FileWriteResult result = write_whole_file(disk_, *path_, text, Placement::replace, durability);
    if (!result.ok()) {
        // The last complete file stays as it is, and the report goes on
        // under another name. With nowhere to go, the next rewrite tries
        // again, and the user learns it once.
        if (move_elsewhere(text, result, /*quiet=*/true)) {
            last_forced_ = now;
            settled_ = true;
            return;
        }
        if (!failing_) {
            append_panic_log(failure_line(*path_, result));
            note_ = "Der Bericht in " + utf8_for_display(*path_) +
                    " lässt sich nicht mehr aktualisieren; seine letzte Fassung bleibt erhalten.";
        }
        failing_ = true;
        return;
    }
    take(result.state);
    written_ = text;
    failing_ = false;
    settled_ = durability == Durability::forced;
    if (settled_) last_forced_ = now;
}

bool KeptReport::move_elsewhere(const std::string& text, const FileWriteResult& failed, bool quiet) {
    // A file that will not be replaced leaves its folder open to another
    // name; a folder that took no temporary file (full, read-only) takes no
    // other name either, though the documents folder may.
    const bool file_refused = failed.kind == FileWriteResult::Kind::refused;
    const std::string from = *path_;
    std::optional<FolderRefused> full;
    if (!file_refused && folder_of(from) == ".") full = FolderRefused{from, failed};
    std::optional<ClaimedReport> claimed = write_under_new_name(disk_, text, quiet, full ? &*full : nullptr);
    if (!claimed) return false;

    // The refused file is no longer the run's: never removed, never
    // written again.
    path_ = std::move(claimed->path);
    take(claimed->state);
    written_ = text;
    failing_ = false;
    // Moved into the documents folder, the log there says so already.
    if (folder_of(*path_) == ".") {
        append_panic_log(failure_line(from, failed) + "; der Bericht steht ab jetzt in " + *path_);
    }
    const std::string now_in = " der Bericht wird ab jetzt in " + utf8_for_display(*path_) + " gespeichert.";
    note_ = file_refused ? utf8_for_display(from) + " ließ sich nicht ersetzen;" + now_in
                         : "Der Ordner von " + utf8_for_display(from) + " nimmt den Bericht nicht mehr auf;" + now_in;
    return true;
}

void KeptReport::settle(Instant now) {
    last_forced_ = now;
    if (!still_ours()) return;
    // The bytes went to the disk before they took the name; the name is
    // what the cache may still hold.
    disk_.force_folder(folder_of(*path_));
    settled_ = true;
}

void KeptReport::take(const std::optional<FileState>& written) {
    // Held before it is asked, so the file asked is the held one. A file
    // that cannot be held is still known by its number, size and time:
    // without that every rewrite would claim yet another file.
    held_ = disk_.hold(*path_);
    state_ = disk_.state(*path_);
    if (state_ != written) state_.reset();
}

void KeptReport::forget() {
    path_.reset();
    state_.reset();
    held_.reset();
    written_.clear();
    last_look_.reset();
    last_forced_.reset();
    settled_ = true;
}

}  // namespace fok
