// The installed fonts as Windows programs find them: DirectWrite's system
// font collection and its font fallback, GDI's names for the faces it
// draws, and the font files the registry lists. Shared by the interface
// fonts (here in the platform) and the fallback faces (the fonts room).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace fok::win32 {

// One face of an installed font file; `index` picks it inside a collection.
struct FaceFile {
    std::wstring path;
    int index = 0;
};

// DirectWrite, loaded at the first ask. dwrite.dll is taken at run time, not
// linked, so the program still starts where it is missing or too old; then
// every question answers none. One for the process, shared by the interface
// fonts and the fallback faces: the system collection is read once.
class DirectWriteFonts {
public:
    // The process's one; safe to ask from any thread, as are its questions
    // (the factory is DirectWrite's shared one).
    static const DirectWriteFonts& system();

    DirectWriteFonts(const DirectWriteFonts&) = delete;
    DirectWriteFonts& operator=(const DirectWriteFonts&) = delete;

    // The system collection could be read.
    bool available() const;

    // The local file of `family`'s upright face nearest to the weight asked
    // for; none when the collection has no such family or its file is not a
    // local file.
    std::optional<FaceFile> family_file(const std::wstring& family, bool bold) const;

    // The face the system's font fallback (Windows 8.1 and later) draws `c`
    // with in text set in `base_family`, only when that face really has `c`
    // and lives in a local file.
    std::optional<FaceFile> fallback_file(char32_t c, const std::wstring& base_family) const;

private:
    DirectWriteFonts();
    ~DirectWriteFonts();
    struct State;
    std::unique_ptr<State> state_;
};

// The outline family GDI really draws for a font named `name`: substitutes
// such as "MS Shell Dlg" resolved. With `fixed_pitch` and no name: the
// system's choice of a monospace face. "" when GDI gives no name.
std::wstring gdi_family(const std::wstring& name, bool fixed_pitch = false);

// The family of the system's message text (SPI_GETNONCLIENTMETRICS), as
// GDI resolves it: Segoe UI on current Windows. "" when the system says none.
std::wstring message_font_family();

// The file the Fonts registry keys (the machine's, then the user's) list for
// `family`'s regular or bold TrueType face, as a full path.
std::optional<std::wstring> registered_font_file(const std::wstring& family, bool bold);

// The system's font folder (FOLDERID_Fonts), "" when the system does not say.
std::wstring fonts_folder();

}  // namespace fok::win32
