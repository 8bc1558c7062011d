// Windows has one display system; nothing ever falls back.
#include "platform/desktop_backend.h"

namespace fok {

BackendChoice desktop_backend() {
    return {DesktopBackend::win32, ""};
}

}  // namespace fok
