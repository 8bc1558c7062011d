// Waiting for something another process or thread brings about: polls until
// it holds or a generous limit passes, so a slow machine only waits longer.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace fok::test {

// Polls `done` every 10 ms until it holds or `timeout` passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace fok::test
