// The crash log: append_panic_log in place, and every kind of crash in a child
// process, which must die the normal way after leaving exactly one "Panik: " line.
#include "platform/crash_log.h"
#include "platform/thread.h"
#include "support/temp_cwd.h"
#include "utils/duration.h"
#include "utils/fatal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using fok::test::make_temp_dir;
using fok::test::read_text;
using fok::test::TempCwd;

// --- append_panic_log, in this process ------------------------------------------------

TEST(AppendPanicLog, AppendsEachLineWithALineFeed) {
    struct Case {
        const char* name;
        const char* earlier;  // nullptr: no file yet
        std::vector<std::string> lines;
        std::string expected;
    };
    const Case cases[] = {
        {"creates the file", nullptr, {"eins"}, "eins\n"},
        {"earlier lines stay", "Panik: alt\n", {"neu"}, "Panik: alt\nneu\n"},
        {"several calls keep their order", nullptr, {"a", "b", "c"}, "a\nb\nc\n"},
        {"UTF-8 passes unchanged", nullptr, {"Fehler beim Öffnen: ä ß 💖"}, "Fehler beim Öffnen: ä ß 💖\n"},
        {"an empty line is still a line", "x\n", {""}, "x\n\n"},
        {"a file without final line feed is not repaired", "halb", {"ganz"}, "halbganz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempCwd work;
        if (c.earlier != nullptr) std::ofstream(work.log(), std::ios::binary) << c.earlier;
        for (const auto& line : c.lines) fok::append_panic_log(line);
        EXPECT_EQ(read_text(work.log()), c.expected);
    }
}

std::string line_of(int thread, int index) {
    return "Faden " + std::to_string(thread) + " Zeile " + std::to_string(index) + " " +
           std::string(100, static_cast<char>('a' + thread));
}

// One write per line on a file opened for appending: lines from many threads
// never tear into each other.
TEST(AppendPanicLog, LinesFromManyThreadsStayWhole) {
    TempCwd work;
    constexpr int k_threads = 8;
    constexpr int k_lines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < k_lines; ++i) fok::append_panic_log(line_of(t, i));
        });
    }
    for (auto& t : threads) t.join();

    std::unordered_map<std::string, std::pair<int, int>> expected;  // line -> thread, index
    for (int t = 0; t < k_threads; ++t) {
        for (int i = 0; i < k_lines; ++i) expected.emplace(line_of(t, i), std::pair{t, i});
    }
    std::istringstream in(read_text(work.log()));
    std::vector<int> next(k_threads, 0);
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        const auto found = expected.find(line);
        ASSERT_NE(found, expected.end()) << "torn or foreign line: " << line;
        const auto [t, i] = found->second;
        EXPECT_EQ(i, next[t]++) << "order within thread " << t;
        ++total;
    }
    EXPECT_EQ(total, k_threads * k_lines);
}

TEST(AppendPanicLog, ALogThatCannotBeCreatedIsIgnored) {
    // /proc/self refuses new files even to root; a directory in the log's
    // place cannot be opened for writing either.
    {
        TempCwd work;
        fs::create_directory(work.log());
        fok::append_panic_log("verloren");
        EXPECT_TRUE(fs::is_directory(work.log()));
        EXPECT_TRUE(fs::is_empty(work.log()));
    }
    const fs::path old = fs::current_path();
    fs::current_path("/proc/self");
    fok::append_panic_log("verloren");
    const bool created = fs::exists(fok::k_panic_log_name);
    fs::current_path(old);
    EXPECT_FALSE(created);
}

// --- Crashes, each in a child process ----------------------------------------------------

struct ChildOutcome {
    int status = 0;
    std::string log;  // panic_log.txt after the crash ("" when absent)
    bool log_exists = false;
    std::string stderr_text;
};

enum class LogDir { writable, unwritable };

// Forks; the child moves into a fresh folder (or /proc/self), pre-fills the log
// with `earlier`, installs the hook and runs `crash`, which must not return.
ChildOutcome run_crash(void (*crash)(), const std::string& earlier = "", LogDir where = LogDir::writable) {
    const fs::path base = make_temp_dir();
    const fs::path work = base / "work";
    fs::create_directory(work);
    if (!earlier.empty()) std::ofstream(work / fok::k_panic_log_name, std::ios::binary) << earlier;
    const fs::path err_path = base / "stderr.txt";

    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(90);
        if (chdir(where == LogDir::writable ? work.c_str() : "/proc/self") != 0) _exit(91);
        fok::install_crash_hook();
        crash();
        _exit(92);  // the crash did not happen
    }
    ChildOutcome out;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return out;
    }
    waitpid(pid, &out.status, 0);
    out.log_exists = fs::exists(work / fok::k_panic_log_name);
    out.log = read_text(work / fok::k_panic_log_name);
    out.stderr_text = read_text(err_path);
    std::error_code ec;
    fs::remove_all(base, ec);
    return out;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// The text the crash added after `earlier`, checked to be exactly one
// "Panik: " line ending in a line feed.
std::string the_one_new_line(const ChildOutcome& out, const std::string& earlier) {
    EXPECT_EQ(out.log.substr(0, earlier.size()), earlier) << "earlier lines must stay";
    const std::string added = out.log.size() >= earlier.size() ? out.log.substr(earlier.size()) : "";
    EXPECT_EQ(added.rfind("Panik: ", 0), 0u) << added;
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_TRUE(!added.empty() && added.back() == '\n') << added;
    return added;
}

// Crash makers. Pointers, targets and operands are volatile so the compiler
// cannot see the fault coming and drop or fold it.
#ifndef FOK_TEST_UBSAN
void write_through_null() {
    volatile int* volatile p = nullptr;
    *p = 42;
}
#endif

// A segmentation fault the undefined-behaviour checker does not step in for:
// a store into a page mapped without any access.
void write_to_a_protected_page() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    volatile int* volatile p = static_cast<int*>(page);
    *p = 42;
}

void protected_write_on_a_thread() {
    std::thread(write_to_a_protected_page).join();
}

int recurse_forever(volatile int* keep_going, int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (*keep_going != 0) return recurse_forever(keep_going, depth + 1) + frame[0];
    return frame[0];
}

void overflow_the_stack() {
    volatile int keep_going = 1;
    recurse_forever(&keep_going, 0);
}

// As the Wayland reader, a wake thread or the save worker would overflow:
// on a thread of ours, started the way the program starts them.
void overflow_the_stack_on_a_thread() {
    fok::start_thread(overflow_the_stack).join();
}

#ifndef FOK_TEST_UBSAN
void divide_by_zero() {
    volatile int one = 1;
    volatile int zero = 0;
    volatile int result = one / zero;
    (void)result;
}
#endif

void read_past_the_end_of_a_mapped_file() {
    // An empty in-memory file, so this works in any working directory.
    const int fd = memfd_create("leer", 0);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) return;
    volatile const char* bytes = static_cast<const char*>(page);
    (void)bytes[0];  // the file is empty: no page behind this address
}

[[noreturn]] void throw_runtime_error() {
    throw std::runtime_error("geheime Nutzlast");
}

void throw_on_thread() {
    std::thread(throw_runtime_error).join();
}

// On the main thread the test framework would catch the exception; a noexcept
// frame makes it uncaught the same way leaving main would.
void throw_through_noexcept() noexcept {
    throw_runtime_error();
}

void terminate_without_exception() {
    std::terminate();
}

void overflow_a_duration() {
    const fok::Duration max{std::numeric_limits<std::uint64_t>::max(), 0};
    (void)fok::checked_add(max, max);
}

// Defined at the end of this file under a file name longer than the line buffer
// could hold along with everything else.
void fatal_error_from_a_long_path();

constexpr unsigned k_direct_fatal_line = __LINE__ + 2;
void direct_fatal_error() {
    fok::fatal_error("geheime Nutzlast");
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* mention;  // what the line must name
};

const CrashCase k_crashes[] = {
#ifndef FOK_TEST_UBSAN  // UBSan reports a null store itself and exits before any signal
    {"null write", write_through_null, SIGSEGV, "SIGSEGV"},
#endif
    {"write to a protected page", write_to_a_protected_page, SIGSEGV, "SIGSEGV"},
    {"write to a protected page on a worker thread", protected_write_on_a_thread, SIGSEGV, "SIGSEGV"},
    {"stack overflow", overflow_the_stack, SIGSEGV, "SIGSEGV"},
    {"stack overflow on a thread of ours", overflow_the_stack_on_a_thread, SIGSEGV, "SIGSEGV"},
    {"abort", [] { std::abort(); }, SIGABRT, "SIGABRT"},
    {"raised SIGFPE", [] { std::raise(SIGFPE); }, SIGFPE, "SIGFPE"},
#ifndef FOK_TEST_UBSAN  // the same for a division by zero
    {"integer division by zero", divide_by_zero, SIGFPE, "SIGFPE"},
#endif
    {"trap instruction", [] { __builtin_trap(); }, SIGILL, "SIGILL"},
    {"raised SIGBUS", [] { std::raise(SIGBUS); }, SIGBUS, "SIGBUS"},
    {"read past the end of a mapped file", read_past_the_end_of_a_mapped_file, SIGBUS, "SIGBUS"},
    {"uncaught exception on a thread", throw_on_thread, SIGABRT, "Ausnahme"},
    {"uncaught exception on the main thread", throw_through_noexcept, SIGABRT, "Ausnahme"},
    {"terminate without exception", terminate_without_exception, SIGABRT, "terminate"},
    {"duration overflow", overflow_a_duration, SIGABRT, "duration.cpp"},
    {"fatal_error", direct_fatal_error, SIGABRT, "crash_log_test.cpp"},
};

TEST(CrashHook, EachCrashLeavesExactlyOneLineAndDiesByItsSignal) {
    const std::string earlier = "Panik: ein Absturz von gestern\nFehler beim Laden des Icons: alt\n";
    for (const auto& c : k_crashes) {
        SCOPED_TRACE(c.name);
        const ChildOutcome out = run_crash(c.crash, earlier);
        EXPECT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == c.signal)
            << describe(out.status) << ", expected signal " << c.signal;
        const std::string line = the_one_new_line(out, earlier);
        EXPECT_NE(line.find(c.mention), std::string::npos) << line;
        // The payload stays opaque: the exception's or invariant's text is never written.
        EXPECT_EQ(line.find("geheime Nutzlast"), std::string::npos) << line;
        // The hook replaces the default report on standard error.
        EXPECT_EQ(out.stderr_text, "") << "stderr of the child";
    }
}

TEST(CrashHook, WithoutEarlierLinesTheCrashCreatesTheLog) {
    const ChildOutcome out = run_crash([] { std::abort(); });
    EXPECT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGABRT) << describe(out.status);
    the_one_new_line(out, "");
}

// Where the log cannot be created the crash runs its normal course, silently.
TEST(CrashHook, UnwritableFolderStillCrashesNormally) {
    for (const auto& c : k_crashes) {
        SCOPED_TRACE(c.name);
        const ChildOutcome out = run_crash(c.crash, "", LogDir::unwritable);
        EXPECT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == c.signal) << describe(out.status);
        EXPECT_FALSE(out.log_exists);
        EXPECT_EQ(out.stderr_text, "");
    }
}

// The line of a broken invariant names file, line and column of the call.
struct LocationCase {
    const char* name;
    void (*crash)();
    std::string file;
    unsigned line;
};

unsigned line_of_first(const fs::path& file, const std::string& needle) {
    std::ifstream in(file);
    std::string text;
    for (unsigned n = 1; std::getline(in, text); ++n) {
        if (text.find(needle) != std::string::npos) return n;
    }
    return 0;
}

std::vector<unsigned long> numbers_in(const std::string& text) {
    std::vector<unsigned long> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        unsigned long n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            n = n * 10 + static_cast<unsigned long>(text[i] - '0');
        numbers.push_back(n);
    }
    return numbers;
}

TEST(CrashHook, InvariantLinesNameFileLineAndColumn) {
    const char* source_dir = std::getenv("FOK_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr) << "run through ctest, which sets FOK_SOURCE_DIR";
    const unsigned overflow_line = line_of_first(fs::path(source_dir) / "src/utils/duration.cpp", "fatal_error(");
    ASSERT_NE(overflow_line, 0u) << "duration.cpp no longer calls fatal_error";
    const LocationCase cases[] = {
        {"duration overflow", overflow_a_duration, "src/utils/duration.cpp", overflow_line},
        {"direct call", direct_fatal_error, "tests/unit/crash_log_test.cpp", k_direct_fatal_line},
        // A deep build folder must not cost the line its end or its location.
        {"very long path", fatal_error_from_a_long_path, "/tief/am/ende.cpp", 4242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome out = run_crash(c.crash);
        const std::string line = the_one_new_line(out, "");
        // The file path, then its line and column as the next two numbers.
        const auto at = line.find(c.file);
        ASSERT_NE(at, std::string::npos) << line;
        const std::vector<unsigned long> numbers = numbers_in(line.substr(at + c.file.size()));
        ASSERT_GE(numbers.size(), 2u) << line;
        EXPECT_EQ(numbers[0], c.line) << line;
        EXPECT_GT(numbers[1], 0u) << line;
    }
}

}  // namespace

// Everything below reports this 1,116-character file name (a #line takes one
// string literal only, hence the long line); keep it last in the file.
#line 4240 "/sehr/lange/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/ordner0123456789/tief/am/ende.cpp"
namespace {
void fatal_error_from_a_long_path() {
    fok::fatal_error("geheime Nutzlast");
}
}  // namespace
