// The one owner of FreeType in the program: its library and every face opened
// through it, each file and face index opened once and kept open for the
// owner's life. It opens, it does not draw or choose.
#pragma once

#include "fonts/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <utility>

namespace fok {

class FaceOpener {
public:
    FaceOpener() = default;
    ~FaceOpener();
    FaceOpener(const FaceOpener&) = delete;
    FaceOpener& operator=(const FaceOpener&) = delete;

    // The face, opened at the first ask; null when FreeType cannot read it.
    // A failure is remembered, so a broken file is not opened again. The
    // face stays valid as long as this opener.
    FT_Face open(const FontFace& face);

private:
    // Made at the first open, so an opener that is never asked costs nothing.
    FT_Library library_ = nullptr;
    bool library_tried_ = false;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
};

}  // namespace fok
