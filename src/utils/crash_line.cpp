// Builds the crash line in a fixed buffer (see crash_line.h).
#include "utils/crash_line.h"

#include <cstring>
#include <string_view>

namespace fok {
namespace {

// Appends to a crash line in place, never past its buffer.
struct LineBuf {
    CrashLine line;

    void add(const char* s) {
        while (*s && line.len < sizeof line.data) line.data[line.len++] = *s++;
    }
    void add(std::string_view s) {
        for (char c : s) {
            if (line.len >= sizeof line.data) return;
            line.data[line.len++] = c;
        }
    }
    // Only the end of a long text, where a path names its file, so that a deep
    // build folder cannot push line and column out of the buffer.
    void add_tail(const char* s, std::size_t keep) {
        const std::size_t n = std::strlen(s);
        if (n > keep) {
            add("...");
            s += n - keep;
            while ((static_cast<unsigned char>(*s) & 0xc0) == 0x80) ++s;  // not inside a UTF-8 sequence
        }
        add(s);
    }
    void add_uint(unsigned long long v) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && line.len < sizeof line.data) line.data[line.len++] = tmp[--n];
    }
    void add_hex(unsigned long long v) {
        add("0x");
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        while (n > 0 && line.len < sizeof line.data) line.data[line.len++] = tmp[--n];
    }
};

}  // namespace

CrashLine crash_line(const char* kind, const char* file, unsigned long line, unsigned long column, const void* address,
                     bool can_unwind) {
    LineBuf b;
    b.add("Panik: Absturz { art: \"");
    b.add(kind);
    b.add("\", nutzlast: <verborgen>, ort: ");
    if (file != nullptr) {
        b.add("{ datei: \"");
        b.add_tail(file, 512);
        b.add("\", zeile: ");
        b.add_uint(line);
        b.add(", spalte: ");
        b.add_uint(column);
        b.add(" }");
    } else if (address != nullptr) {
        b.add("{ adresse: ");
        b.add_hex(reinterpret_cast<unsigned long long>(address));
        b.add(" }");
    } else {
        b.add("unbekannt");
    }
    b.add(", kann_abwickeln: ");
    b.add(can_unwind ? "ja" : "nein");
    b.add(", backtrace_unterdrückt: ja }\n");
    // Even a line cut off at the end of the buffer ends in a line feed.
    if (b.line.len == sizeof b.line.data) b.line.data[b.line.len - 1] = '\n';
    return b.line;
}

}  // namespace fok
