/*
 * Copies text into the record's fixed-size fields and maps a serial port number to its device
 * field, which stays owned by the record.
 */
#include "stelor/config/config_record.h"

#include <cstring>

namespace stelor::config {

bool set_text(char* field, const char* value) {
    const std::size_t n = std::strlen(value);
    // 255 characters still fit, because the NUL needs the last byte.
    if (n >= text_size) return false;
    std::memcpy(field, value, n + 1);
    return true;
}

const char* serial_device(const Config& config, int port) {
    switch (port) {
    case 1:
        return config.SerialDevice1;
    case 2:
        return config.SerialDevice2;
    case 3:
        return config.SerialDevice3;
    case 4:
        return config.SerialDevice4;
    default:
        return nullptr;
    }
}

} // namespace stelor::config
