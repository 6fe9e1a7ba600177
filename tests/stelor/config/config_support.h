// Shared pieces of the configuration tests: a sink that records, a host with a fake environment
// and directories, and the example configuration file as text to edit.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "common/core/message_sink.h"
#include "stelor/config/config_check.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_parser.h"
#include "stelor/output/temp_dir.h"

namespace config_support {

struct RecordingSink : core::MessageSink {
    std::string all;
    void message(const char* text) override { all += text; }
};

// Environment from a map; every directory can be entered and is "/abs/<name>".
class FakeHost : public stelor::config::ConfigHost {
  public:
    std::map<std::string, std::string> env;
    std::string entered;
    const char* environment(const char* name) override {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    }
    bool change_directory(const char* path) override {
        entered = path;
        return path[0] != '\0';
    }
    bool make_directory(const char*) override { return true; }
    bool current_directory(char* buffer, std::size_t size) override {
        std::snprintf(buffer, size, "/abs/%s", entered.c_str());
        return true;
    }
};

inline std::string example_config() {
    return testing_support::read_file(std::string(STELOR_SOURCE_DIR) + "/data/stelor.cfg");
}

// Replaces the line that sets key (column 1, followed by a blank) with replacement; an empty
// replacement removes the line. Fails the test when the key is not in the text.
inline std::string set_line(const std::string& text, const std::string& key,
                            const std::string& replacement) {
    std::istringstream in(text);
    std::string line;
    std::string out;
    bool found = false;
    while (std::getline(in, line)) {
        if (line.rfind(key + " ", 0) == 0) {
            found = true;
            if (!replacement.empty()) out += replacement + "\n";
            continue;
        }
        out += line + "\n";
    }
    EXPECT_TRUE(found) << key;
    return out;
}

inline std::string without(const std::string& text, const std::string& key) {
    return set_line(text, key, "");
}

inline std::string with(const std::string& text, const std::string& key, const std::string& value) {
    return set_line(text, key, key + " = " + value);
}

// Parses a text into a fresh record.
inline stelor::config::Config parse(const std::string& text, RecordingSink& sink) {
    stelor::config::Config config;
    stelor::config::ReadState state;
    stelor::config::parse_config_text(config, state, text.data(), text.size(), sink);
    return config;
}

// Parses and checks a text with the fake host; returns the check's result.
inline bool parse_and_check(const std::string& text, stelor::config::Config& config,
                            RecordingSink& sink, FakeHost& host, int log_port = 0) {
    stelor::config::ReadState state;
    stelor::config::parse_config_text(config, state, text.data(), text.size(), sink);
    stelor::config::CheckInputs inputs;
    inputs.log_port = log_port;
    inputs.start_directory = "/home/obs";
    inputs.now = stelor::config::LocalDateTime{2026, 12, 18, 17, 5, 9};
    return stelor::config::check_config(config, inputs, sink, host);
}

} // namespace config_support
