// Windows: SDL's only video driver there is the right one, and the C
// runtime's heap has no call to give freed pages back.
#include "shell/host.h"

namespace fok {

// Windows has no session bus that could be started for us.
void keep_session_bus_from_autolaunching() {}

void prefer_video_driver() {}

void give_back_free_memory() {}

}  // namespace fok
