// Joining a folder and a name as UTF-8 path text. '/' separates on every
// system the program runs on (Windows accepts it as well as '\').
#pragma once

#include <string>
#include <string_view>

namespace fok {

// `name` inside `folder`; the bare name when `folder` is empty or ".".
std::string path_in(std::string_view folder, std::string_view name);

}  // namespace fok
