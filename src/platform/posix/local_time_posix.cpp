// Local time on POSIX: localtime_r, safe beside other threads.
#include "platform/local_time.h"

namespace fok {

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace fok
