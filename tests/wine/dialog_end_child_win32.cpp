// Child program of the save dialog test: ends the way the program's end does
// once the exit has stopped waiting for the dialog. "offen": the real dialog
// is open on a worker, so the end goes past it; "ohne": no dialog, so the
// usual end runs. What the child saw goes to ausgabe.txt through a buffered
// standard output; a static object says in aufgeraeumt.txt that the runtime's
// teardown ran.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/crash_log.h"
#include "platform/save_dialog.h"
#include "platform/thread.h"
#include "utils/one_shot.h"

namespace {

struct TeardownWitness {
    ~TeardownWitness() {
        if (FILE* f = std::fopen("aufgeraeumt.txt", "w")) std::fclose(f);
    }
} g_witness;

bool dialog_shown() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (owner == GetCurrentProcessId() && IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
                *reinterpret_cast<HWND*>(data) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 101;
    fok::install_crash_hook();
    if (std::freopen("ausgabe.txt", "w", stdout) == nullptr) return 102;
    // Fully buffered: only a flush brings it to the file.
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    if (std::strcmp(argv[1], "offen") == 0) {
        auto dialog = fok::make_save_dialog();
        static fok::Cancellation cancel;  // the worker may still use it at the end
        fok::start_thread([dialog] { dialog->ask("20250305_Aktivität.txt", cancel); }).detach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(dialog_shown() && fok::save_dialog_holds_process())) {
            if (std::chrono::steady_clock::now() > deadline) return 103;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const bool holds = fok::save_dialog_holds_process();
    std::printf("haelt=%d\n", holds ? 1 : 0);
    if (holds) fok::end_process_past_dialog(7);
    std::exit(7);
}
