// Fallback faces on Windows, asked of the system the way Windows programs
// ask: DirectWrite's font fallback first (the face it maps the character to,
// in text set in the interface's family), then GDI's installed families by
// their character maps, the fixed names of the fonts Windows ships last.
// Whatever the system names is opened and checked by FreeType (the fonts
// room's one face opener), which also draws the glyphs.
#include "fonts/character_map.h"
#include "fonts/face_opener.h"
#include "fonts/font_fallback.h"
#include "fonts/win32/system_faces_win32.h"
#include "platform/win32/system_fonts.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "utils/utf.h"

namespace fok {
namespace win32 {
namespace {

std::string utf8_of(const std::wstring& s) {
    return utf16_to_utf8(std::u16string(s.begin(), s.end())).value_or(std::string());
}

// GetFontData names tables by their tag's bytes read as a little-endian
// number.
constexpr DWORD table_tag(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}
constexpr DWORD k_cmap = table_tag('c', 'm', 'a', 'p');
constexpr DWORD k_collection = table_tag('t', 't', 'c', 'f');
// Colour glyphs come as layers (COLR), as pictures (CBDT, sbix) or as SVG.
constexpr DWORD k_colour_tables[] = {table_tag('C', 'O', 'L', 'R'), table_tag('C', 'B', 'D', 'T'),
                                     table_tag('s', 'b', 'i', 'x'), table_tag('S', 'V', 'G', ' ')};

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + i];
    return v;
}

// The bytes GetFontData gives for `table` of the font selected into `dc`;
// empty when it gives none.
std::vector<std::uint8_t> font_data(HDC dc, DWORD table) {
    const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (GetFontData(dc, table, 0, bytes.data(), size) != size) return {};
    return bytes;
}

// Selects a font of `family` into `dc` for its life.
class Selected {
public:
    Selected(HDC dc, const std::wstring& family) : dc_(dc) {
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        wanted.lfHeight = -16;
        if (family.size() >= LF_FACESIZE) return;
        family.copy(wanted.lfFaceName, family.size());
        font_ = CreateFontIndirectW(&wanted);
        if (font_ == nullptr) return;
        before_ = SelectObject(dc_, font_);
        // GDI quietly puts another family in for one it does not have.
        wchar_t face[LF_FACESIZE] = {};
        ok_ = GetTextFaceW(dc_, LF_FACESIZE, face) > 0 && family == face;
    }
    ~Selected() {
        if (before_ != nullptr) SelectObject(dc_, before_);
        if (font_ != nullptr) DeleteObject(font_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    bool ok() const { return ok_; }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ before_ = nullptr;
    bool ok_ = false;
};

}  // namespace

bool draws(FT_Face face, char32_t c) {
    const FT_UInt index = face != nullptr ? FT_Get_Char_Index(face, c) : 0;
    if (index == 0) return false;
    // Colour pictures kept as PNG (Noto Color Emoji) need a codec our
    // FreeType may be built without; a face whose glyph does not load would
    // only ever be drawn as the replacement character.
    const bool strikes = FT_HAS_FIXED_SIZES(face) && (!FT_IS_SCALABLE(face) || FT_HAS_COLOR(face));
    const FT_Error sized = strikes ? FT_Select_Size(face, 0) : FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
    return sized == 0 && FT_Load_Glyph(face, index, FT_LOAD_COLOR) == 0;
}

GdiFaces::GdiFaces() = default;

GdiFaces::~GdiFaces() {
    if (dc_ != nullptr) DeleteDC(static_cast<HDC>(dc_));
}

void GdiFaces::enumerate() {
    enumerated_ = true;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return;
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    std::vector<std::wstring> names;
    EnumFontFamiliesExW(
        static_cast<HDC>(dc_), &all,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) -> int {
            // "@Name" is the family turned for vertical writing.
            if (font->lfFaceName[0] != L'@')
                reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(font->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&names), 0);
    for (std::wstring& name : names) {
        // One entry per family and character set: the family once.
        const bool known =
            std::any_of(families_.begin(), families_.end(), [&name](const Family& f) { return f.name == name; });
        if (!known) families_.push_back(Family{std::move(name)});
    }
}

std::vector<std::wstring> GdiFaces::families() {
    if (!enumerated_) enumerate();
    std::vector<std::wstring> names;
    for (const Family& f : families_) names.push_back(f.name);
    return names;
}

std::size_t GdiFaces::bytes_held() const {
    std::size_t bytes = 0;
    for (const Family& f : families_) {
        if (f.face && f.face->data) bytes += f.face->data->size();
    }
    return bytes;
}

bool GdiFaces::may_have(Family& family, char32_t c) {
    if (!family.map_read) {
        family.map_read = true;
        Selected selected(static_cast<HDC>(dc_), family.name);
        // A bitmap font has no character map: it is never asked.
        if (selected.ok()) family.ranges = character_map_ranges(font_data(static_cast<HDC>(dc_), k_cmap));
    }
    return in_ranges(family.ranges, c);
}

bool GdiFaces::may_have_colour(Family& family) {
    if (!family.colour_read) {
        family.colour_read = true;
        const HDC dc = static_cast<HDC>(dc_);
        Selected selected(dc, family.name);
        // Only the size is asked: nothing of the font is read.
        family.colour_table =
            selected.ok() && std::any_of(std::begin(k_colour_tables), std::end(k_colour_tables), [dc](DWORD table) {
                const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
                return size != GDI_ERROR && size > 0;
            });
    }
    return family.colour_table && !family.colour_useless;
}

void GdiFaces::let_go(Family& family, FaceOpener& faces) {
    // A face given out before may be drawn from by whoever holds it: it stays.
    if (family.served || !family.face) return;
    faces.close(*family.face);
    family.face.reset();
}

const std::optional<FontFace>& GdiFaces::face_of(Family& family) {
    if (family.data_read) return family.face;
    family.data_read = true;
    const HDC dc = static_cast<HDC>(dc_);
    Selected selected(dc, family.name);
    if (!selected.ok()) return family.face;
    // A collection is handed over whole ('ttcf'); the face GDI selected is
    // the one whose table directory matches the start of its own data.
    int index = 0;
    std::vector<std::uint8_t> bytes = font_data(dc, k_collection);
    if (!bytes.empty()) {
        std::vector<std::uint8_t> own(12);
        if (GetFontData(dc, 0, 0, own.data(), 12) != 12) return family.face;
        const std::size_t directory = 12 + 16 * static_cast<std::size_t>(big_endian(own, 4, 2));
        own.resize(directory);
        if (GetFontData(dc, 0, 0, own.data(), static_cast<DWORD>(directory)) != directory) return family.face;
        const std::uint32_t faces = bytes.size() >= 12 ? big_endian(bytes, 8, 4) : 0;
        index = -1;
        for (std::uint32_t i = 0; i < faces && 12 + 4 * (i + 1) <= bytes.size(); ++i) {
            const std::size_t at = big_endian(bytes, 12 + 4 * i, 4);
            if (at + directory <= bytes.size() && std::equal(own.begin(), own.end(), bytes.begin() + at)) {
                index = static_cast<int>(i);
                break;
            }
        }
        if (index < 0) return family.face;
    } else {
        bytes = font_data(dc, 0);
    }
    if (bytes.empty()) return family.face;
    family.face = FontFace{"GDI: " + utf8_of(family.name), index,
                           std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
    return family.face;
}

std::optional<FontFace> GdiFaces::face_for(char32_t c, FaceOpener& faces, bool colour_only) {
    if (!enumerated_) enumerate();
    if (dc_ == nullptr) return std::nullopt;
    for (Family& family : families_) {
        if (!may_have(family, c)) continue;
        if (colour_only && !may_have_colour(family)) continue;
        const auto& face = face_of(family);
        if (!face) continue;
        FT_Face ft = faces.open(*face);
        if (!draws(ft, c)) {
            // Its map has the character, its glyph does not load (pictures
            // in a format our FreeType cannot read): the same for the rest.
            // data_read stays set, so it is not read again.
            let_go(family, faces);
            continue;
        }
        if (colour_only && !FT_HAS_COLOR(ft)) {
            // Its colour table is one FreeType does not draw from; its
            // outlines may still serve a character later, read afresh then.
            family.colour_useless = true;
            if (!family.served) family.data_read = false;
            let_go(family, faces);
            continue;
        }
        family.served = true;
        return face;
    }
    return std::nullopt;
}

namespace {

// In order of preference. Collections (.ttc) are asked for their first face:
// the regular weight of the family.
constexpr const wchar_t* k_emoji_files[] = {L"seguiemj.ttf"};
constexpr const wchar_t* k_text_files[] = {
    L"segoeui.ttf",  L"seguisym.ttf", L"msyh.ttc",    L"msjh.ttc",     L"meiryo.ttc",   L"YuGothR.ttc", L"malgun.ttf",
    L"simsun.ttc",   L"msgothic.ttc", L"Nirmala.ttf", L"leelawui.ttf", L"ebrima.ttf",   L"gadugi.ttf",  L"mmrtext.ttf",
    L"himalaya.ttf", L"seguihis.ttf", L"arial.ttf",   L"tahoma.ttf",   L"seguiemj.ttf",
};

}  // namespace

void NamedFontFiles::load(FaceOpener& faces) {
    loaded_ = true;
    const std::wstring folder = fonts_folder();
    if (folder.empty()) return;
    // Every listed file that exists; one that FreeType cannot read is left
    // out.
    const auto add = [&](std::vector<Candidate>& list, const wchar_t* name) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
        const std::string utf8 = utf8_of(path);
        if (utf8.empty()) return;
        FontFace face{utf8, 0};
        FT_Face ft = faces.open(face);
        if (ft == nullptr) return;
        list.push_back({std::move(face), ft});
    };
    for (const wchar_t* name : k_emoji_files) add(emoji_, name);
    for (const wchar_t* name : k_text_files) add(text_, name);
}

std::optional<FontFace> NamedFontFiles::face_for(char32_t c, FaceOpener& faces) {
    if (!loaded_) load(faces);
    const auto first_with = [c](const std::vector<Candidate>& list) -> std::optional<FontFace> {
        for (const Candidate& k : list) {
            if (draws(k.ft, c)) return k.face;
        }
        return std::nullopt;
    };
    if (is_emoji(c)) {
        if (auto face = first_with(emoji_)) return face;
    }
    return first_with(text_);
}

}  // namespace win32

struct FontFallback::State {
    FaceOpener faces;
    bool loaded = false;
    const win32::DirectWriteFonts* dwrite = nullptr;
    std::wstring interface_family;
    win32::GdiFaces gdi;
    win32::NamedFontFiles named;

    void load() {
        loaded = true;
        dwrite = &win32::DirectWriteFonts::system();
        interface_family = win32::message_font_family();
    }

    // DirectWrite's answer, when FreeType can open it and load the glyph.
    std::optional<FontFace> mapped(char32_t c, bool& colour) {
        const auto file = dwrite->fallback_file(c, interface_family);
        if (!file) return std::nullopt;
        FontFace face{win32::utf8_of(file->path), file->index};
        if (face.file.empty()) return std::nullopt;
        FT_Face ft = faces.open(face);
        if (!win32::draws(ft, c)) return std::nullopt;
        colour = FT_HAS_COLOR(ft);
        return face;
    }

    std::optional<FontFace> pick(char32_t c) {
        bool colour = false;
        auto face = mapped(c, colour);
        // An emoji the fallback gives in outlines only (wine maps to the
        // text family whenever that has the character) has a colour face
        // among the installed ones, if any has it.
        if (face && is_emoji(c) && !colour) {
            if (auto coloured = gdi.face_for(c, faces, true)) return coloured;
        }
        if (face) return face;
        if (is_emoji(c)) {
            if (auto coloured = gdi.face_for(c, faces, true)) return coloured;
        }
        if (auto any = gdi.face_for(c, faces)) return any;
        return named.face_for(c, faces);
    }
};

FontFallback::FontFallback() : state_(std::make_unique<State>()) {}
FontFallback::~FontFallback() = default;

std::optional<FontFace> FontFallback::look_up(char32_t c) {
    if (!state_->loaded) state_->load();
    return state_->pick(c);
}

}  // namespace fok
