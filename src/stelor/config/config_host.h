// What the configuration check needs from the operating system: the loader variable and the
// working directory. Tests give their own.
#pragma once

#include <cstddef>

namespace stelor::config {

class ConfigHost {
  public:
    virtual ~ConfigHost() = default;
    // The value of an environment variable, or null when it is not set.
    virtual const char* environment(const char* name) = 0;
    // Makes path the working directory.
    virtual bool change_directory(const char* path) = 0;
    // Creates one directory level.
    virtual bool make_directory(const char* path) = 0;
    // Writes the absolute path of the working directory into buffer.
    virtual bool current_directory(char* buffer, std::size_t size) = 0;
};

// The host of the running program: getenv, chdir, mkdir and getcwd.
class PosixConfigHost final : public ConfigHost {
  public:
    const char* environment(const char* name) override;
    bool change_directory(const char* path) override;
    bool make_directory(const char* path) override;
    bool current_directory(char* buffer, std::size_t size) override;
};

} // namespace stelor::config
