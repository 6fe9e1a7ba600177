// A local time setter for tests: records what would have been set, never touches the clock.
#pragma once

#include <vector>

#include "common/platform/local_time_setter.h"

namespace platform_test {

class RecordingTimeSetter final : public platform::LocalTimeSetter {
  public:
    bool set_local_time(const platform::LocalTime& t) override {
        calls.push_back(t);
        return result;
    }

    std::vector<platform::LocalTime> calls;
    bool result = true; // what the stand-in answers (false: as without the privilege)
};

} // namespace platform_test
