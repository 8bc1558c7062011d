// FreeType's library and faces, opened once each (see face_opener.h).
#include "fonts/face_opener.h"

namespace fok {

FaceOpener::~FaceOpener() {
    // Faces before the library that made them.
    for (auto& [key, open] : faces_) {
        if (open.face != nullptr) FT_Done_Face(open.face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
}

FT_Face FaceOpener::open(const FontFace& f) {
    const auto key = std::make_pair(f.file, f.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second.face;
    if (!library_tried_) {
        library_tried_ = true;
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    FT_Face face = nullptr;
    int error = 1;
    if (library_ != nullptr && f.data) {
        error = FT_New_Memory_Face(library_, f.data->data(), static_cast<FT_Long>(f.data->size()), f.index, &face);
    } else if (library_ != nullptr) {
        error = FT_New_Face(library_, f.file.c_str(), f.index, &face);
    }
    if (error != 0) face = nullptr;
    faces_.emplace(key, Open{face, face != nullptr ? f.data : nullptr});
    return face;
}

}  // namespace fok
