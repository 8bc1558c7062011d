// Fallback faces on Windows: a fixed list of the fonts Windows ships for
// emoji, symbols, CJK and other scripts, those present in the font folder,
// each asked through FreeType (the fonts room's one face opener) whether its
// character map has the character. Windows has no fontconfig; its own font
// linking lives inside GDI and DirectWrite and does not name files.
#include "fonts/face_opener.h"
#include "fonts/font_fallback.h"
#include "platform/win32/fonts_folder.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "utils/utf.h"

namespace fok {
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

struct FontFallback::State {
    struct Candidate {
        FontFace face;
        FT_Face ft = nullptr;  // owned by `faces`
    };

    FaceOpener faces;
    bool loaded = false;
    std::vector<Candidate> emoji;
    std::vector<Candidate> text;

    // Opens every listed file that exists; one that FreeType cannot read is
    // left out.
    void add(std::vector<Candidate>& list, const std::wstring& folder, const wchar_t* name) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
        const auto utf8 = utf16_to_utf8(std::u16string(path.begin(), path.end()));
        if (!utf8) return;
        FontFace face{*utf8, 0};
        FT_Face ft = faces.open(face);
        if (ft == nullptr) return;
        list.push_back({std::move(face), ft});
    }

    void load() {
        loaded = true;
        const std::wstring folder = win32::fonts_folder();
        if (folder.empty()) return;
        for (const wchar_t* name : k_emoji_files) add(emoji, folder, name);
        for (const wchar_t* name : k_text_files) add(text, folder, name);
    }

    std::optional<FontFace> pick(char32_t c) const {
        const auto first_with = [c](const std::vector<Candidate>& list) -> std::optional<FontFace> {
            for (const Candidate& k : list) {
                if (FT_Get_Char_Index(k.ft, c) != 0) return k.face;
            }
            return std::nullopt;
        };
        if (is_emoji(c)) {
            if (auto face = first_with(emoji)) return face;
        }
        return first_with(text);
    }
};

FontFallback::FontFallback() : state_(std::make_unique<State>()) {}
FontFallback::~FontFallback() = default;

std::optional<FontFace> FontFallback::look_up(char32_t c) {
    if (!state_->loaded) state_->load();
    return state_->pick(c);
}

}  // namespace fok
