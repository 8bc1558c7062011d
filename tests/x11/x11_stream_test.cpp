// Which bytes waiting on the shared X connection's socket are news that wake
// the loop (no display): the watch peeks at them without taking them.
#include <gtest/gtest.h>

#include <X11/X.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace fok::x11 {
namespace {

constexpr int k_xi = 131;  // an opcode the server might give XInput

using Bytes = std::vector<unsigned char>;

Bytes message(unsigned char kind, unsigned char second = 0, std::uint32_t extra_units = 0) {
    Bytes m(32 + 4 * extra_units, 0);
    m[0] = kind;
    m[1] = second;
    if (kind == 1 || (kind & 0x7f) == GenericEvent) std::memcpy(&m[4], &extra_units, sizeof extra_units);
    return m;
}
Bytes raw_input() {
    return message(GenericEvent, k_xi, 3);  // raw events carry valuators after the header
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes cut(Bytes a, std::size_t keep) {
    a.resize(keep);
    return a;
}

TEST(X11Stream, NewsIsAnythingButRawInputAndWhatOnlyTheReaderAndCoverRead) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool news;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"a raw input event", raw_input(), false},
        {"many raw input events", raw_input() + raw_input() + raw_input() + raw_input(), false},
        {"a visibility change", message(VisibilityNotify), false},
        {"a keyboard mapping change", message(MappingNotify), false},
        {"a property change", message(PropertyNotify), true},
        {"a window gone", message(DestroyNotify), true},
        {"a property change sent by a client", message(PropertyNotify | 0x80), true},
        {"a property change behind raw input", raw_input() + raw_input() + message(PropertyNotify), true},
        {"a property change behind a visibility change", message(VisibilityNotify) + message(PropertyNotify), true},
        {"a generic event of another extension", message(GenericEvent, k_xi + 1, 2), true},
        {"an error", message(0), true},
        {"a reply", message(1, 0, 5), true},
        {"a raw event not yet whole", cut(raw_input(), 40), false},
        {"a property change not yet whole, behind raw input", cut(raw_input() + message(PropertyNotify), 60), false},
        {"less than a message", cut(message(PropertyNotify), 31), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Connection::holds_news(c.bytes.data(), c.bytes.size(), k_xi), c.news);
    }
}

TEST(X11Stream, WithoutXInputNoGenericEventIsInput) {
    const Bytes raw = raw_input();
    EXPECT_TRUE(Connection::holds_news(raw.data(), raw.size(), 0));
}

}  // namespace
}  // namespace fok::x11
