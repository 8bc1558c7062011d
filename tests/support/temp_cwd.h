// A fresh temporary folder that is the working directory while a test runs,
// so what the code under test writes there (the crash log above all) is private.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fok::test {

// The whole file; empty when it is missing or cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new empty folder below the system's temporary one, for its owner alone;
// the caller removes it. Portable, unlike mkdtemp, so Windows builds share it.
inline std::filesystem::path make_temp_dir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (;;) {
        const fs::path dir = fs::temp_directory_path() / ("fok-test-" + std::to_string(random()));
        // False only when the name is taken: then another name is tried.
        if (fs::create_directory(dir)) {
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
            return dir;
        }
    }
}

class TempCwd {
public:
    TempCwd() : old_(std::filesystem::current_path()), dir_(make_temp_dir()) { std::filesystem::current_path(dir_); }
    ~TempCwd() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::current_path(old_, ec);
        // Folders a test made read-only must be writable again to go.
        for (auto it = fs::recursive_directory_iterator(dir_, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(dir_, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Spelled out rather than taken from the program, so a renamed log fails.
    std::filesystem::path log() const { return dir_ / "panic_log.txt"; }
    std::string panic_log() const { return read_text(log()); }
    bool has_panic_log() const { return std::filesystem::exists(log()); }
    // Names of what lies directly in the folder, in no particular order.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

}  // namespace fok::test
