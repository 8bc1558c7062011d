// A fontconfig configuration of a test's own that knows only the font
// folders it names (none: no font at all), made current through
// FONTCONFIG_FILE while the object lives. Fontconfig reads the variable when
// a configuration is loaded, so load after making this.
#pragma once

#include "support/scoped_env.h"
#include "support/temp_cwd.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fok::test {

class FontConfigWith {
public:
    explicit FontConfigWith(const std::vector<std::string>& font_dirs)
        : dir_(make_temp_dir()), file_(dir_ / "fonts.conf") {
        std::ofstream out(file_);
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const std::string& d : font_dirs) out << "  <dir>" << d << "</dir>\n";
        out << "  <cachedir>" << (dir_ / "cache").string() << "</cachedir>\n</fontconfig>\n";
        out.close();
        env_.emplace("FONTCONFIG_FILE", file_.string());
    }
    ~FontConfigWith() {
        env_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    FontConfigWith(const FontConfigWith&) = delete;
    FontConfigWith& operator=(const FontConfigWith&) = delete;

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
    std::optional<ScopedEnv> env_;
};

}  // namespace fok::test
