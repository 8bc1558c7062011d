// The one owner of FreeType in the program: its library and every face opened
// through it, each file and face index opened once and kept open for the
// owner's life, with the bytes of a face held in memory. It opens, it does
// not draw or choose.
#pragma once

#include "fonts/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    // Closes the face and lets go of the bytes it was read from, for a face
    // whose FT_Face nobody holds any more; a later open reads it afresh.
    void close(const FontFace& face);

    // The size of the bytes the memory faces open now are read from.
    std::size_t bytes_held() const;

private:
    // Made at the first open, so an opener that is never asked costs nothing.
    FT_Library library_ = nullptr;
    bool library_tried_ = false;
    struct FileStream;
    struct Open {
        FT_Face face = nullptr;
        // FreeType reads a memory face's bytes, or the stream of a file with
        // a name beyond ASCII, for as long as the face is open.
        std::shared_ptr<const std::vector<std::uint8_t>> data = nullptr;
        std::shared_ptr<FileStream> stream = nullptr;
    };
    std::map<std::pair<std::string, int>, Open> faces_;
};

}  // namespace fok
