// What a test bed must hold on Linux, checked from inside it on the real
// desktop: the bed's own names reach the test whatever the caller's session
// set, and of the backend table's entries only the one the session is
// recognised by (and X11, which serves every session) builds a probe there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_backend.h"
#include "platform/linux/backend_rule.h"

namespace fok::test {

inline std::string env_or_unset(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

inline void expect_desk_names(const char* current_desktop) {
    EXPECT_EQ(env_or_unset("XDG_CURRENT_DESKTOP"), current_desktop);
    EXPECT_EQ(env_or_unset("XDG_SESSION_TYPE"), "wayland");
    EXPECT_EQ(env_or_unset("WAYLAND_SOCKET"), "(unset)");
}

inline void expect_only_own_entry_builds_a_probe(DesktopBackend own) {
    const DesktopSession session;
    ASSERT_EQ(session.choice().backend, own) << "said: " << session.choice().fallback_note;
    for (const LinuxBackend& entry : linux_backends()) {
        SCOPED_TRACE(desktop_backend_name(entry.backend));
        const bool ours = entry.backend == own || entry.backend == DesktopBackend::x11;
        EXPECT_EQ(entry.make_probe() != nullptr, ours)
            << (ours ? "refuses its own session" : "answers for a session not its own");
        if (entry.backend == own) {
            EXPECT_NE(entry.make_reader(), nullptr) << "refuses its own session";
        }
    }
}

}  // namespace fok::test
