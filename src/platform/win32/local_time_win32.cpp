// Local time on Windows: localtime_s, safe beside other threads.
#include "platform/local_time.h"

namespace fok {

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

}  // namespace fok
