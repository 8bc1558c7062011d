// The system's font folder (FOLDERID_Fonts) as UTF-16, "" when the system
// does not say. Both the interface fonts and the fallback faces live there.
#pragma once

#include <string>

namespace fok::win32 {

std::wstring fonts_folder();

}  // namespace fok::win32
