// fatal_error and its reporter (see fatal.h).
#include "utils/fatal.h"

#include <atomic>
#include <cstdlib>

namespace fok {
namespace {

std::atomic<FatalErrorReporter> g_reporter{nullptr};

}  // namespace

void set_fatal_error_reporter(FatalErrorReporter reporter) {
    g_reporter.store(reporter);
}

void fatal_error(std::string_view, SourcePlace where) {
    if (const FatalErrorReporter report = g_reporter.load()) report(where);
    std::abort();
}

}  // namespace fok
