// Reading (see reading.h).
#include "app/reading.h"

namespace fok {

Reading::Reading(const ActivityTable& table, const std::string& current_title, Instant segment_start, bool is_paused,
                 Instant now)
    : table_(table),
      current_(table.find(current_title)),
      running_(is_paused ? Duration{} : duration_between(segment_start, now)),
      total_(checked_add(table.sum(), running_)) {}

}  // namespace fok
