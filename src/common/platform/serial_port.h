// Serial ports COMn for the log output and the serial ping: 115200 baud, 8N1, no flow control,
// DTR and RTS off, opened exclusively.
#pragma once

#include <cstddef>

namespace platform {

// The device of COMn: configured_device when it is given (not null, not empty; the
// `SerialDevice<n>` key), else /dev/ttyS<n-1>. Returns false when n < 1 or the path does not fit.
bool serial_device_path(int port_number, const char* configured_device, char* path,
                        std::size_t path_size);

class SerialPort {
  public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() { close(); }

    // Opens the device for reading and writing, not shared: no other process (and no second
    // SerialPort) can open it while this one has it (TIOCEXCL and an exclusive flock). The device
    // never becomes the controlling terminal. A port that is already open keeps its device and
    // the call succeeds. Returns false when the device cannot be opened or is in use.
    bool open(const char* device_path);

    // Sets 115200 baud, 8 data bits, no parity, one stop bit, parity checking off, no CTS/RTS
    // flow control, no XON/XOFF in either direction, raw output, and drops DTR and RTS (a device
    // without modem lines, such as a pseudo-terminal, is fine without). Other settings stay.
    // Returns false when the port is not open or refuses the settings.
    bool configure();

    // Writes all bytes (retrying partial writes). Returns false when not all could be written.
    bool write(const void* data, std::size_t size);

    // Writes a text without its terminating NUL.
    bool write_text(const char* text);

    void close();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

} // namespace platform
