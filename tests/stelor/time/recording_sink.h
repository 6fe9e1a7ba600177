// A message sink that keeps every text it is given.
#pragma once

#include "common/core/message_sink.h"

#include <string>
#include <vector>

namespace stelor::time::testing {

class RecordingSink : public core::MessageSink {
  public:
    std::vector<std::string> texts;
    void message(const char* text) override { texts.emplace_back(text); }
};

} // namespace stelor::time::testing
