// A stand-in for the browser opener in tests: started as
//   FOK_REPORT_DIR=<folder> fok-signal-report <argument...>
// (or under the opener's name, xdg-open, found first on PATH) it writes its
// arguments, one per line, into <folder>/arguments, the descriptors it was
// started with (from /proc/self/fd), one number per line, into
// <folder>/descriptors, and the Sig* lines of its /proc/self/status into
// <folder>/status, that one last and by renaming, so that its presence means
// the report is whole. A program of
// its own, not a shell, so that nothing resets the signal settings it was
// started with.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const char* folder = std::getenv("FOK_REPORT_DIR");
    if (folder == nullptr) return 2;
    const std::string dir = folder;
    {
        std::ofstream out(dir + "/arguments", std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    {
        // Listed before any file of its own is opened; the listing's own
        // descriptor is left out.
        std::ostringstream fds;
        DIR* d = opendir("/proc/self/fd");
        if (d == nullptr) return 1;
        const std::string own = std::to_string(dirfd(d));
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != own) fds << name << '\n';
        }
        closedir(d);
        std::ofstream out(dir + "/descriptors", std::ios::binary);
        out << fds.str();
    }
    std::ifstream in("/proc/self/status");
    std::ostringstream sig;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Sig", 0) == 0) sig << line << '\n';
    }
    {
        std::ofstream out(dir + "/status.part", std::ios::binary);
        out << sig.str();
        if (!out) return 1;
    }
    return std::rename((dir + "/status.part").c_str(), (dir + "/status").c_str()) == 0 ? 0 : 1;
}
