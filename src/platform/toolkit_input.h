// SDL listens to raw pointer motion and buttons on the whole screen (for a
// relative mouse mode this program never uses), so it wakes on every move
// of the pointer anywhere. Our window needs only its own events; the
// global input state has a reader of its own.
#pragma once

namespace fok {

// `native_display` is SDL's X11 Display*; elsewhere nothing to do.
void quiet_toolkit_global_input(void* native_display);

}  // namespace fok
