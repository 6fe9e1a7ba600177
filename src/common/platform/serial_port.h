// Serial ports COMn for the log output and the serial ping: 115200 baud, 8N1, no flow control,
// DTR and RTS off, opened exclusively. Writes never block the run: a consumer that stops reading
// (a stalled USB adapter, a terminal nobody reads) costs at most a short wait, and what cannot be
// sent is dropped and counted.
#pragma once

#include <cstddef>
#include <cstdint>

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

    // Longest wait of one write for room in the port's output buffer.
    static constexpr int write_wait_ms = 100;

    // Writes the bytes, waiting at most write_wait_ms for room while the port takes data. Once a
    // write has timed out the port counts as stalled: later writes send what fits at once and
    // wait no more until a write goes through whole again. Bytes that cannot be sent are dropped
    // and counted. Returns false when not all could be written.
    bool write(const void* data, std::size_t size);

    // Writes a text without its terminating NUL.
    bool write_text(const char* text);

    // Takes an open descriptor (a pipe in a test) as the port, non-blocking from now on; it is
    // closed with the port. An open port is closed first.
    void adopt(int fd);

    // Closes the port; output still queued in a stalled port is discarded first.
    void close();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Bytes dropped since the port was opened.
    std::uint64_t dropped_bytes() const { return dropped_bytes_; }

  private:
    int fd_ = -1;
    bool stalled_ = false;
    std::uint64_t dropped_bytes_ = 0;
};

// Writes up to size bytes to the non-blocking descriptor fd, waiting at most wait_ms in all for
// room (interrupted waits go on with the time left). Returns the number of bytes written; stops
// early at a write error.
std::size_t write_within(int fd, const void* data, std::size_t size, int wait_ms);

} // namespace platform
