// Feeds arbitrary bytes to the configuration line parser and the check, and verifies that every
// message is a bounded, complete line and every text field stays terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stelor/config/config_check.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_keys.h"
#include "stelor/config/config_parser.h"

namespace {

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        if (n > 259) std::abort();
        if (n > 0 && text[n - 1] != '\n') std::abort();
    }
};

// Every directory exists; nothing touches the file system.
struct NoHost : stelor::config::ConfigHost {
    const char* environment(const char*) override { return "COM"; }
    bool change_directory(const char* path) override { return path[0] != '\0'; }
    bool make_directory(const char*) override { return true; }
    bool current_directory(char* buffer, std::size_t size) override {
        std::strncpy(buffer, "/base", size);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stelor::config::Config config;
    stelor::config::ReadState state;
    CheckingSink sink;
    stelor::config::parse_config_text(config, state, reinterpret_cast<const char*>(data), size,
                                      sink);
    const stelor::config::KeyInfo* keys = stelor::config::config_keys();
    for (int i = 0; i < stelor::config::config_key_count(); ++i)
        if (keys[i].text_field != nullptr &&
            strnlen(config.*keys[i].text_field, stelor::config::text_size) >=
                stelor::config::text_size)
            std::abort();
    NoHost host;
    stelor::config::CheckInputs inputs;
    inputs.start_directory = "/start";
    stelor::config::check_config(config, inputs, sink, host);
    return 0;
}
