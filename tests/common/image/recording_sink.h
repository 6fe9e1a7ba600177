// A message sink that keeps every text, joined and one by one.
#pragma once

#include <string>
#include <vector>

#include "common/core/message_sink.h"

namespace image_testing {

class RecordingSink : public core::MessageSink {
  public:
    std::vector<std::string> texts;
    void message(const char* text) override { texts.emplace_back(text); }
    std::string all() const {
        std::string joined;
        for (const auto& t : texts) joined += t;
        return joined;
    }
};

} // namespace image_testing
