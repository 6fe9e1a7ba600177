// The configuration of the end-to-end runs (tests/stelor/run/e2e/base.cfg: a recorded PAL night
// without sky coordinates) with its placeholders filled: the defaults below, changed by `values`.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace testing_support {

inline std::string base_config(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> all = {
        {"@VIDEO@", "video.y4m"}, {"@QUIT@", "0"},          {"@DELAY@", "0"},
        {"@RESOLUTION@", "full"}, {"@PING@", "no"},         {"@PINGDEVICE@", "/dev/null"},
        {"@END@", "6 0 0"},       {"@OLDFLAT@", "no"},      {"@RESTART@", "no"},
        {"@BGRATE@", "0"},        {"@TAPESTART@", "21 0 0"}};
    for (const auto& [key, value] : values) all[key] = value;
    std::ifstream in(std::filesystem::path(STELOR_SOURCE_DIR) / "tests/stelor/run/e2e/base.cfg");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    for (const auto& [key, value] : all)
        for (std::size_t at; (at = config.find(key)) != std::string::npos;)
            config.replace(at, key.size(), value);
    return config;
}

} // namespace testing_support
