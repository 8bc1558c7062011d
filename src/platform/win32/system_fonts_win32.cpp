// DirectWrite, GDI and the registry asked which installed face draws what
// (see system_fonts.h).
#include "platform/win32/system_fonts.h"

#include <windows.h>

#include <dwrite_2.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace fok::win32 {
namespace {

template <class T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p != nullptr) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

std::wstring utf16_of(char32_t c) {
    std::wstring s;
    if (c < 0x10000) {
        s += static_cast<wchar_t>(c);
    } else {
        const char32_t v = c - 0x10000;
        s += static_cast<wchar_t>(0xD800 + (v >> 10));
        s += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    }
    return s;
}

// The one piece of text the fallback is asked about: a single character,
// left to right, in German.
class OneCharacter final : public IDWriteTextAnalysisSource {
public:
    explicit OneCharacter(char32_t c) : text_(utf16_of(c)) {}
    UINT32 length() const { return static_cast<UINT32>(text_.size()); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteTextAnalysisSource)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack for the one call it is lent to.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        const bool inside = position < text_.size();
        *text = inside ? text_.c_str() + position : nullptr;
        *length = inside ? static_cast<UINT32>(text_.size() - position) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        const bool inside = position > 0 && position <= text_.size();
        *text = inside ? text_.c_str() : nullptr;
        *length = inside ? position : 0;
        return S_OK;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32, UINT32* length, const WCHAR** locale) override {
        *locale = L"de-de";
        *length = static_cast<UINT32>(text_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override {
        *substitution = nullptr;
        *length = static_cast<UINT32>(text_.size());
        return S_OK;
    }

private:
    std::wstring text_;
};

// The local file behind a font of the collection; none for a font that
// lives in memory or behind a loader of another kind.
std::optional<FaceFile> local_file(IDWriteFont* font) {
    Com<IDWriteFontFace> face;
    if (FAILED(font->CreateFontFace(face.put()))) return std::nullopt;
    UINT32 count = 0;
    if (FAILED(face->GetFiles(&count, nullptr)) || count != 1) return std::nullopt;
    Com<IDWriteFontFile> file;
    if (FAILED(face->GetFiles(&count, file.put()))) return std::nullopt;
    const void* key = nullptr;
    UINT32 key_size = 0;
    Com<IDWriteFontFileLoader> loader;
    if (FAILED(file->GetReferenceKey(&key, &key_size)) || FAILED(file->GetLoader(loader.put()))) return std::nullopt;
    Com<IDWriteLocalFontFileLoader> local;
    if (FAILED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader), reinterpret_cast<void**>(local.put())))) {
        return std::nullopt;
    }
    UINT32 length = 0;
    if (FAILED(local->GetFilePathLengthFromKey(key, key_size, &length)) || length == 0) return std::nullopt;
    std::wstring path(length + 1, L'\0');
    if (FAILED(local->GetFilePathFromKey(key, key_size, path.data(), length + 1))) return std::nullopt;
    path.resize(length);
    return FaceFile{path, static_cast<int>(face->GetIndex())};
}

// dwrite.dll from the system folder only: one beside the program or in the
// working folder is never taken. Loaded once and never let go of: the shared
// factory and what it sets up for the process (its threads, its watch on
// the font folders) outlive every object we hold, and an unloaded DLL under
// them would take the process down.
HMODULE direct_write_module() {
    static const HMODULE module = LoadLibraryExW(L"dwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module;
}

}  // namespace

struct DirectWriteFonts::State {
    Com<IDWriteFactory> factory;
    Com<IDWriteFactory2> factory2;  // absent before Windows 8.1
    Com<IDWriteFontCollection> collection;
    Com<IDWriteFontFallback> fallback;
};

const DirectWriteFonts& DirectWriteFonts::system() {
    // Made at the first ask, by whichever thread asks first, and kept for
    // the process: it is never destroyed, so no release runs at exit while
    // another thread may still be asking.
    static const DirectWriteFonts* const fonts = new DirectWriteFonts();
    return *fonts;
}

DirectWriteFonts::DirectWriteFonts() : state_(std::make_unique<State>()) {
    const HMODULE module = direct_write_module();
    if (module == nullptr) return;
    using Create = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    const auto create =
        reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(module, "DWriteCreateFactory")));
    if (create == nullptr) return;
    if (FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                      reinterpret_cast<IUnknown**>(state_->factory.put())))) {
        return;
    }
    if (FAILED(state_->factory->GetSystemFontCollection(state_->collection.put(), FALSE))) return;
    if (SUCCEEDED(state_->factory->QueryInterface(__uuidof(IDWriteFactory2),
                                                  reinterpret_cast<void**>(state_->factory2.put())))) {
        if (FAILED(state_->factory2->GetSystemFontFallback(state_->fallback.put()))) state_->fallback.p = nullptr;
    }
}

DirectWriteFonts::~DirectWriteFonts() = default;

bool DirectWriteFonts::available() const {
    return static_cast<bool>(state_->collection);
}

std::optional<FaceFile> DirectWriteFonts::family_file(const std::wstring& family, bool bold) const {
    if (!state_->collection || family.empty()) return std::nullopt;
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(state_->collection->FindFamilyName(family.c_str(), &index, &exists)) || !exists) return std::nullopt;
    Com<IDWriteFontFamily> found;
    if (FAILED(state_->collection->GetFontFamily(index, found.put()))) return std::nullopt;
    Com<IDWriteFont> font;
    if (FAILED(found->GetFirstMatchingFont(bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL, font.put()))) {
        return std::nullopt;
    }
    // A bold made up from the regular outlines is the regular file: the
    // caller's own stand-in then.
    if (font->GetSimulations() != DWRITE_FONT_SIMULATIONS_NONE) return std::nullopt;
    if (bold && font->GetWeight() < DWRITE_FONT_WEIGHT_SEMI_BOLD) return std::nullopt;
    return local_file(font.p);
}

std::optional<FaceFile> DirectWriteFonts::fallback_file(char32_t c, const std::wstring& base_family) const {
    if (!state_->fallback) return std::nullopt;
    OneCharacter text(c);
    UINT32 mapped = 0;
    Com<IDWriteFont> font;
    FLOAT scale = 1.0f;
    if (FAILED(state_->fallback->MapCharacters(&text, 0, text.length(), state_->collection.p,
                                               base_family.empty() ? nullptr : base_family.c_str(),
                                               DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                               DWRITE_FONT_STRETCH_NORMAL, &mapped, font.put(), &scale)) ||
        !font || mapped != text.length()) {
        return std::nullopt;
    }
    BOOL has = FALSE;
    if (FAILED(font->HasCharacter(c, &has)) || !has) return std::nullopt;
    return local_file(font.p);
}

std::wstring gdi_family(const std::wstring& name, bool fixed_pitch) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfHeight = -16;
    wanted.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    if (fixed_pitch) wanted.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (name.size() >= LF_FACESIZE) return {};
    name.copy(wanted.lfFaceName, name.size());
    HFONT font = CreateFontIndirectW(&wanted);
    if (font == nullptr) return {};
    std::wstring family;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        const HGDIOBJ before = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        if (GetTextFaceW(dc, LF_FACESIZE, face) > 0) family = face;
        SelectObject(dc, before);
        DeleteDC(dc);
    }
    DeleteObject(font);
    return family;
}

std::wstring message_font_family() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return {};
    if (metrics.lfMessageFont.lfFaceName[0] == L'\0') return {};
    return gdi_family(metrics.lfMessageFont.lfFaceName, false);
}

std::optional<std::wstring> registered_font_file(const std::wstring& family, bool bold) {
    if (family.empty()) return std::nullopt;
    const std::wstring value = family + (bold ? L" Bold" : L"") + L" (TrueType)";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t data[MAX_PATH] = {};
        DWORD size = sizeof data - sizeof(wchar_t);  // room for the terminator RegGetValue may not write
        if (RegGetValueW(root, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", value.c_str(), RRF_RT_REG_SZ,
                         nullptr, data, &size) != ERROR_SUCCESS) {
            continue;
        }
        std::wstring file = data;
        if (file.empty()) continue;
        // A bare name lives in the font folder.
        if (file.find(L'\\') == std::wstring::npos) {
            const std::wstring folder = fonts_folder();
            if (folder.empty()) continue;
            file = folder + L"\\" + file;
        }
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return file;
    }
    return std::nullopt;
}

std::wstring fonts_folder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path)) && path != nullptr) folder = path;
    CoTaskMemFree(path);
    return folder;
}

}  // namespace fok::win32
