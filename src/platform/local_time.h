// The local calendar time now, as the system's time zone settings make it.
#pragma once

#include <ctime>

namespace fok {

std::tm local_time_now();

}  // namespace fok
