// Writes the activity report file and names it after the local date. Reads the
// table only; the caller decides what the user is told about the outcome.
#include "utils/report.h"

#include "utils/crash_log.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fok {
namespace {

// A plain file descriptor, so that every failure of write and close is seen:
// a stream would keep a failed flush at close to itself.
class ReportFile {
public:
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // -1 and errno set when the file cannot be created.
    static ReportFile create(const std::string& path) {
#ifdef _WIN32
        // The path is UTF-8; the file system wants UTF-16, or "ä" breaks.
        const std::filesystem::path native(std::u8string(path.begin(), path.end()));
        return ReportFile(::_wopen(native.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                                   _S_IREAD | _S_IWRITE));
#else
        return ReportFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
#endif
    }

    ~ReportFile() {
        if (fd_ >= 0) close_fd();
    }

    bool is_open() const { return fd_ >= 0; }

    // Writes everything or reports failure; a short write is retried so that
    // only a real error (full disk, size limit) ends it.
    bool write_all(std::string_view data) {
        while (!data.empty()) {
#ifdef _WIN32
            const int n = ::_write(fd_, data.data(), static_cast<unsigned>(data.size()));
#else
            const ssize_t n = ::write(fd_, data.data(), data.size());
#endif
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Some file systems report a lost write only here.
    bool close() {
        const int result = close_fd();
        fd_ = -1;
        return result == 0;
    }

private:
    explicit ReportFile(int fd) : fd_(fd) {}

    int close_fd() {
#ifdef _WIN32
        return ::_close(fd_);
#else
        return ::close(fd_);
#endif
    }

    int fd_;
};

// Lines collect here and go to the file in large pieces; 100,000 titles
// should not cost 100,000 system calls.
class LineWriter {
public:
    explicit LineWriter(ReportFile& file) : file_(file) { buffer_.reserve(k_capacity); }

    bool line(std::string_view title, Duration d) {
        buffer_.append(title);
        buffer_.append(": ");
        buffer_.append(format_duration(d));
        buffer_.push_back('\n');
        return buffer_.size() < k_capacity || flush();
    }

    bool flush() {
        const bool ok = file_.write_all(buffer_);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t k_capacity = 64 * 1024;
    ReportFile& file_;
    std::string buffer_;
};

}  // namespace

bool write_report(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                  bool is_paused, Duration total, const std::string& path, Clock& clock) {
    ReportFile file = ReportFile::create(path);
    if (!file.is_open()) {
        const int err = errno;
        append_panic_log("Fehler beim Erstellen der Datei " + path + ": " +
                         std::generic_category().message(err));
        return false;
    }

    // One reading for the whole report, so the running segment is the same
    // wherever it shows.
    Duration running;
    if (!is_paused) running = duration_between(segment_start, clock.now());

    LineWriter out(file);
    bool ok = out.line("Gesamtzeit", total);
    bool current_listed = false;
    for (std::size_t i = 0; ok && i < table.size(); ++i) {
        const std::string& title = table.title(i);
        Duration shown = table.time(i);
        if (title == current_title) {
            current_listed = true;
            shown = checked_add(shown, running);
        }
        ok = out.line(title, shown);
    }
    if (ok && !current_listed) ok = out.line(current_title, running);
    if (ok) ok = out.flush();
    // Closed in every case; a failed close turns a success into a no.
    const bool closed = file.close();
    return ok && closed;
}

std::string report_file_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char date[16];
    const std::size_t n = std::strftime(date, sizeof date, "%Y%m%d", &local);
    return std::string(date, n) + "_Aktivität.txt";
}

}  // namespace fok
