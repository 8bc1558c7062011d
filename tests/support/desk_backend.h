// Whether the program, started on this desk, takes the backend a desk test
// is about; a desk set up wrong (or a developer's own session leaking into
// it) then fails saying which backend the program took and why.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop_backend.h"

namespace fok::test {

// Empty when the program takes `expected` here; else what it takes instead.
inline std::string other_backend_taken(DesktopBackend expected) {
    const DesktopSession session;
    if (session.choice().backend == expected) return "";
    return "the program takes " + ::testing::PrintToString(session.choice()) + " here, not " +
           ::testing::PrintToString(expected);
}

}  // namespace fok::test
