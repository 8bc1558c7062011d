// FreeType's library and faces, opened once each (see face_opener.h).
#include "fonts/face_opener.h"

namespace fok {

FaceOpener::~FaceOpener() {
    // Faces before the library that made them.
    for (auto& [key, face] : faces_) {
        if (face != nullptr) FT_Done_Face(face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
}

FT_Face FaceOpener::open(const FontFace& f) {
    const auto key = std::make_pair(f.file, f.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    if (!library_tried_) {
        library_tried_ = true;
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    FT_Face face = nullptr;
    if (library_ == nullptr || FT_New_Face(library_, f.file.c_str(), f.index, &face) != 0) face = nullptr;
    faces_.emplace(key, face);
    return face;
}

}  // namespace fok
