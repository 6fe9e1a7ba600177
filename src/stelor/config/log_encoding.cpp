/*
 * Reads the configuration file into a temporary Config through a sink that drops every message,
 * and keeps just its LogEncoding value.
 */
#include "stelor/config/log_encoding.h"

#include <cstdio>
#include <memory>

#include "common/core/message_sink.h"
#include "stelor/config/config_parser.h"
#include "stelor/config/config_reader.h"
#include "stelor/config/config_record.h"

namespace stelor::config {

namespace {

struct SilentSink final : core::MessageSink {
    void message(const char*) override {}
};

} // namespace

int log_encoding_of_file(const char* path) {
    if (path == nullptr) return log_encoding_utf8;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return log_encoding_utf8;
    auto config = std::make_unique<Config>();
    ReadState state;
    SilentSink silent;
    read_config_lines(file, *config, state, silent);
    std::fclose(file);
    // Any value other than CP437 becomes UTF-8, so the caller gets one of two results.
    return config->LogEncoding == log_encoding_cp437 ? log_encoding_cp437 : log_encoding_utf8;
}

} // namespace stelor::config
