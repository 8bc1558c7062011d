// The Windows save dialog: IFileSaveDialog on the calling (worker) thread, in
// a single-threaded COM apartment of its own. The GUI thread can take it off
// the screen at exit by posting WM_CLOSE to the dialog's window; while a
// worker is inside COM with it, the process must not end the usual way.
#include "platform/save_dialog.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "utils/utf.h"

namespace fok {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// Workers between setting up COM for the dialog and releasing it again.
std::atomic<int> g_asks_in_com{0};

// Counts the caller among them while it lives; made before the apartment and
// gone after it.
class InCom {
public:
    InCom() { ++g_asks_in_com; }
    ~InCom() { --g_asks_in_com; }
    InCom(const InCom&) = delete;
    InCom& operator=(const InCom&) = delete;
};

// Whether this thread is in an apartment of its own making (not only in the
// process's implicit multithreaded one).
bool thread_in_com() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA;
}

// COM for this thread, released again if this call was the one that set it up.
class ComApartment {
public:
    ComApartment()
        : fresh_(!thread_in_com()),
          result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (!SUCCEEDED(result_)) return;
        CoUninitialize();
        // The dialog may set up COM on this thread again inside Show and
        // leave it so (wine's does): a thread that came without COM leaves
        // without it, so that nothing of the dialog's apartment is left for
        // the thread's or the process's end. The bound only guards against
        // a system that never lets go.
        for (int left = k_most_left_behind; fresh_ && left > 0 && thread_in_com(); --left) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // A thread already in the multithreaded apartment can still show the
    // dialog; only a failure for other reasons stops us.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    static constexpr int k_most_left_behind = 16;
    bool fresh_;
    HRESULT result_;
};

// Meeting point of the worker (which learns the dialog's window once it is
// shown) and the GUI thread (which may want it closed at any moment).
struct CloseRequest {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> wanted{false};
    // The worker's; every window the dialog shows belongs to it.
    const DWORD thread = GetCurrentThreadId();

    // GUI thread. Nothing here sends a message, so a worker that takes none
    // cannot hold this thread. A question the dialog put in front of itself
    // (replace the file?) takes the dialog's input away: it is closed too,
    // as its own close button would, and the dialog's close is then next in
    // the worker's queue. Closing the worker's windows also reaches a
    // dialog that has not told its window yet.
    void request() {
        wanted = true;
        const HWND dialog = window.load();
        EnumThreadWindows(
            thread,
            [](HWND w, LPARAM known) -> BOOL {
                if (w != reinterpret_cast<HWND>(known) && IsWindowVisible(w) && IsWindowEnabled(w)) {
                    PostMessageW(w, WM_CLOSE, 0, 0);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(dialog));
        if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
};

// Learns the dialog's window on the first folder change, which the dialog
// reports as it opens; from then on a close request reaches it.
class DialogEvents final : public IFileDialogEvents {
public:
    explicit DialogEvents(std::shared_ptr<CloseRequest> close) : close_(std::move(close)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
            *out = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        if (close_->window.load() != nullptr) return S_OK;
        ComPtr<IOleWindow> ole;
        HWND w = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_IOleWindow, ole.put_void())) && SUCCEEDED(ole->GetWindow(&w)) &&
            w != nullptr) {
            close_->window = w;
        }
        // A request that came before the window was known.
        if (close_->wanted.load()) dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

private:
    ~DialogEvents() = default;
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<CloseRequest> close_;
};

// UTF-16 from the system to UTF-8. A path with an unpaired surrogate (legal
// in NTFS names) keeps its other characters; the lone half becomes U+FFFD.
std::string path_to_utf8(const wchar_t* path) {
    std::u16string units;
    for (const wchar_t* p = path; *p != L'\0'; ++p) units.push_back(static_cast<char16_t>(*p));
    if (auto text = utf16_to_utf8(units)) return *text;
    std::u16string mended;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            mended.push_back(u);
            mended.push_back(units[++i]);
        } else {
            mended.push_back(high || low ? u'\uFFFD' : u);
        }
    }
    return utf16_to_utf8(mended).value_or(std::string());
}

std::wstring to_wide(const std::string& text) {
    std::wstring out;
    if (auto units = utf8_to_utf16(text)) out.assign(units->begin(), units->end());
    return out;
}

// Eight hex digits of the HRESULT, written by hand to stay locale-free.
std::string hex_code(HRESULT hr) {
    char code[8];
    const auto bits = static_cast<unsigned long>(hr);
    for (int i = 0; i < 8; ++i) code[i] = "0123456789ABCDEF"[(bits >> (28 - 4 * i)) & 0xFu];
    return "0x" + std::string(code, 8);
}

// The system's own text for `hr` (in the user's language), one line, and the
// code beside it: "Unbekannter Fehler (0x80004005)".
std::string describe(HRESULT hr) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said;
    if (n > 0 && text != nullptr) {
        said = path_to_utf8(text);
        for (char& c : said) {
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        }
        while (!said.empty() && (said.back() == ' ' || said.back() == '.')) said.pop_back();
    }
    if (text != nullptr) LocalFree(text);
    if (said.empty()) return "Fehler " + hex_code(hr);
    return said + " (" + hex_code(hr) + ")";
}

// No dialog could be made at all.
SaveDialogResult unavailable(const char* what, HRESULT hr) {
    SaveDialogResult r;
    r.kind = SaveDialogResult::Kind::unavailable;
    r.reason = std::string("Windows-Speicherdialog, ") + what + ": " + describe(hr);
    return r;
}

// The dialog was made but ended neither with a file nor with the user's
// cancel; the phrase names the call, as the Linux dialog names its program.
SaveDialogResult failed(const char* what, HRESULT hr) {
    SaveDialogResult r;
    r.kind = SaveDialogResult::Kind::failed;
    r.reason = std::string("IFileSaveDialog::") + what + ": " + describe(hr);
    return r;
}

class Win32SaveDialog final : public SaveDialog {
public:
    SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) override {
        const InCom in_com;
        ComApartment com;
        if (!com.usable()) return unavailable("CoInitializeEx", E_FAIL);

        ComPtr<IFileSaveDialog> dialog;
        HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                      dialog.put_void());
        if (FAILED(hr)) return unavailable("CoCreateInstance", hr);

        const COMDLG_FILTERSPEC filter{L"Text", L"*.txt"};
        dialog->SetFileTypes(1, &filter);
        // A name typed without an extension gets ".txt", as Windows users expect
        // from a "Text" dialog.
        dialog->SetDefaultExtension(L"txt");
        const std::wstring name = to_wide(suggested_name);
        dialog->SetFileName(name.c_str());
        FILEOPENDIALOGOPTIONS options = 0;
        if (SUCCEEDED(dialog->GetOptions(&options))) {
            dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM);
        }

        auto close = std::make_shared<CloseRequest>();
        auto* events = new DialogEvents(close);
        DWORD cookie = 0;
        const bool advised = SUCCEEDED(dialog->Advise(events, &cookie));
        events->Release();  // the dialog holds its own reference while advised
        cancel.on_cancel([close] { close->request(); });

        SaveDialogResult result;
        result.kind = SaveDialogResult::Kind::cancelled;
        if (!cancel.cancelled()) {
            // No owner window: the dialog is not modal to the main window.
            hr = dialog->Show(nullptr);
            close->window = nullptr;  // the window is gone
            if (SUCCEEDED(hr)) {
                ComPtr<IShellItem> item;
                wchar_t* path = nullptr;
                const char* step = "GetResult";
                hr = dialog->GetResult(item.put());
                if (SUCCEEDED(hr)) {
                    step = "GetDisplayName";
                    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
                    if (SUCCEEDED(hr) && path == nullptr) hr = E_POINTER;
                }
                if (SUCCEEDED(hr)) {
                    result.kind = SaveDialogResult::Kind::picked;
                    result.path = path_to_utf8(path);
                    CoTaskMemFree(path);
                } else {
                    // The user pressed Save, so this is no cancel either.
                    result = failed(step, hr);
                }
            } else if (hr != HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
                // Only the user's cancel (or our own close, which sends the
                // same code) is a cancel; anything else the user should see.
                result = failed("Show", hr);
            }
        }
        // From here on nothing may reach the window that is gone.
        cancel.clear();
        if (advised) dialog->Unadvise(cookie);
        return result;
    }
};

}  // namespace

std::shared_ptr<SaveDialog> make_save_dialog() {
    return std::make_shared<Win32SaveDialog>();
}

bool save_dialog_holds_process() {
    return g_asks_in_com.load() > 0;
}

// ExitProcess would end the worker wherever it is and then unload every
// library, the dialog's shell extensions too, under the call it was in; a
// crash there would be written as a panic after a good end. Ending by
// TerminateProcess runs no library's detach and no runtime teardown: the
// C runtime's unflushed buffers and the dialog's own cleanup (temporary
// files of a shell extension, say) are what it costs, and the system still
// frees the process's memory, handles and files, and tells a COM server out
// of the process that its client is gone.
void end_process_past_dialog(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached; should the system refuse, the usual end is all there is.
    std::_Exit(status);
}

}  // namespace fok
