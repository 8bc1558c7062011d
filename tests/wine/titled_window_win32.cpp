// A plain top-level window for the whole-program tests under wine, titled
// with the UTF-8 text of the file its one argument names. The file is read
// again every poll, so a script can change the title without a new window
// (and without passing non-ASCII text through wine's command line, which
// depends on the host's locale). Sits small in the screen's lower right
// corner, clear of the program's window.
#include <windows.h>

#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr UINT k_poll_ms = 200;

std::wstring read_title(const wchar_t* file) {
    std::ifstream in(file, std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
    std::wstring title(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), title.data(),
                                      static_cast<int>(title.size()));
    title.resize(n > 0 ? n : 0);
    return title;
}

const wchar_t* g_file = nullptr;
std::wstring g_title;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_TIMER) {
        std::wstring title = read_title(g_file);
        if (title != g_title) {
            g_title = std::move(title);
            SetWindowTextW(window, g_title.c_str());
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) return 2;
    g_file = argv[1];
    g_title = read_title(g_file);
    WNDCLASSW kind{};
    kind.lpfnWndProc = procedure;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"FokTitledWindow";
    kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    if (RegisterClassW(&kind) == 0) return 1;
    const int width = 260;
    const int height = 120;
    HWND window =
        CreateWindowExW(0, kind.lpszClassName, g_title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        GetSystemMetrics(SM_CXSCREEN) - width - 10, GetSystemMetrics(SM_CYSCREEN) - height - 10, width,
                        height, nullptr, nullptr, kind.hInstance, nullptr);
    if (window == nullptr) return 1;
    SetTimer(window, 1, k_poll_ms, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
