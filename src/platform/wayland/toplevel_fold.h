// The foreign-toplevel events of one connection folded into what each
// toplevel's latest "done" says, without the protocol: a title or state
// waits until its "done", a later one before it replaces it, so a flood of
// titles keeps one per toplevel. The compositor's handle is only carried
// here; the probe owns the protocol objects. Used by one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fok::wayland {

template <class Handle>
class ToplevelFold {
public:
    // The value of the "activated" state in zwlr_foreign_toplevel_handle_v1.
    static constexpr std::uint32_t k_activated = 2;

    struct Toplevel {
        ToplevelFold* owner = nullptr;
        Handle handle{};
        std::optional<std::string> pending_title;
        std::optional<bool> pending_activated;
        std::optional<std::string> title;  // raw bytes as sent; validated only when asked
        bool activated = false;
    };

    // A toplevel the compositor announced; the reference stays valid until
    // it is closed or the fold cleared.
    Toplevel& add(Handle handle) {
        auto t = std::make_unique<Toplevel>();
        t->owner = this;
        t->handle = handle;
        toplevels_.push_back(std::move(t));
        return *toplevels_.back();
    }

    static void title(Toplevel& t, std::string_view title) { t.pending_title = std::string(title); }
    // The state array as the event carries it: `size` bytes of 32-bit values.
    static void state(Toplevel& t, const void* values, std::size_t size) {
        bool activated = false;
        for (std::size_t at = 0; at + sizeof(std::uint32_t) <= size; at += sizeof(std::uint32_t)) {
            std::uint32_t v = 0;
            std::memcpy(&v, static_cast<const unsigned char*>(values) + at, sizeof v);
            if (v == k_activated) activated = true;
        }
        t.pending_activated = activated;
    }
    static void done(Toplevel& t) {
        if (t.pending_title) t.title = std::move(t.pending_title);
        if (t.pending_activated) t.activated = *t.pending_activated;
        t.pending_title.reset();
        t.pending_activated.reset();
    }
    // Forgets the toplevel of `handle`; references to it are gone.
    void closed(Handle handle) {
        std::erase_if(toplevels_, [handle](const auto& t) { return t->handle == handle; });
    }

    // The raw title of the activated toplevel; none without one. Should a
    // compositor mark several as activated (one per seat), the oldest wins,
    // so the answer does not flicker between them.
    std::optional<std::string> activated_title() const {
        for (const auto& t : toplevels_) {
            if (t->activated) return t->title;
        }
        return std::nullopt;
    }

    std::size_t size() const { return toplevels_.size(); }
    // Hands every handle to `release`, then forgets them all.
    template <class Release>
    void clear(Release&& release) {
        for (auto& t : toplevels_) release(t->handle);
        toplevels_.clear();
    }

private:
    // Owned here so that each toplevel stays put: the protocol's listener
    // data points at it.
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
};

}  // namespace fok::wayland
