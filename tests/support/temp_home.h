// A home folder of a test's own, with a documents folder in it, so that what
// the code under test sends there stays private to the test.
#pragma once

#include "support/scoped_env.h"
#include "support/temp_cwd.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fok::test {

// HOME points at a fresh folder whose user-dirs.dirs names "Dokumente" in
// it, as a German desktop writes it.
struct TempHome {
    TempHome() {
        std::filesystem::create_directories(dir / ".config");
        std::filesystem::create_directories(documents);
        std::ofstream(dir / ".config" / "user-dirs.dirs", std::ios::binary)
            << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path dir = make_temp_dir();
    std::filesystem::path documents = dir / "Dokumente";
    ScopedEnv home{"HOME", dir.string()};
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace fok::test
