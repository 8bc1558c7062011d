// SDL on Windows takes raw input only in its relative mouse mode, which the
// program never uses: nothing to quiet.
#include "platform/toolkit_input.h"

namespace fok {

void quiet_toolkit_global_input(void*) {}

}  // namespace fok
