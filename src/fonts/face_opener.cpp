// FreeType's library and faces, opened once each (see face_opener.h).
#include "fonts/face_opener.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fok {
namespace {

bool is_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

unsigned long read_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto& in = *static_cast<std::ifstream*>(stream->descriptor.pointer);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    // A count of 0 asks only for the seek, and wants 0 for success.
    if (count == 0) return in.good() ? 0 : 1;
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<unsigned long>(in.gcount());
}

void close_stream(FT_Stream stream) {
    static_cast<std::ifstream*>(stream->descriptor.pointer)->close();
}

}  // namespace

// A file FreeType reads through the standard library, which takes the name
// as UTF-8 on every system. FreeType's own open hands the name to fopen, in
// the system's narrow encoding: on Windows not UTF-8, so a font under a
// folder such as C:\Users\Jürgen\AppData\Local\Microsoft\Windows\Fonts
// would not open.
struct FaceOpener::FileStream {
    std::ifstream in;
    FT_StreamRec stream{};
};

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
    std::shared_ptr<FileStream> stream;
    int error = 1;
    if (library_ != nullptr && f.data) {
        error = FT_New_Memory_Face(library_, f.data->data(), static_cast<FT_Long>(f.data->size()), f.index, &face);
    } else if (library_ != nullptr && is_ascii(f.file)) {
        error = FT_New_Face(library_, f.file.c_str(), f.index, &face);
    } else if (library_ != nullptr) {
        const std::filesystem::path path(std::u8string(f.file.begin(), f.file.end()));
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        auto file = std::make_shared<FileStream>();
        file->in.open(path, std::ios::binary);
        if (!ec && file->in.is_open()) {
            file->stream.size = static_cast<unsigned long>(size);
            file->stream.descriptor.pointer = &file->in;
            file->stream.read = read_stream;
            file->stream.close = close_stream;
            FT_Open_Args args{};
            args.flags = FT_OPEN_STREAM;
            args.stream = &file->stream;
            error = FT_Open_Face(library_, &args, f.index, &face);
            if (error == 0) stream = std::move(file);
        }
    }
    if (error != 0) face = nullptr;
    faces_.emplace(key, Open{face, face != nullptr ? f.data : nullptr, std::move(stream)});
    return face;
}

void FaceOpener::close(const FontFace& f) {
    const auto it = faces_.find(std::make_pair(f.file, f.index));
    if (it == faces_.end()) return;
    if (it->second.face != nullptr) FT_Done_Face(it->second.face);
    faces_.erase(it);
}

std::size_t FaceOpener::bytes_held() const {
    std::size_t bytes = 0;
    for (const auto& [key, open] : faces_) {
        if (open.data) bytes += open.data->size();
    }
    return bytes;
}

}  // namespace fok
