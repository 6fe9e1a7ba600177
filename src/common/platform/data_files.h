// The data files the programs read by name (the star catalog, the ephemeris, the shower list, the
// site list): taken from the working directory when they are there, else from the installed
// share/stelor/ folder of the running program's prefix (<prefix>/bin/stelor reads
// <prefix>/share/stelor/).
#pragma once

#include <cstddef>

namespace platform {

// The two folders a data file is looked for in, each empty or ending in '/'. An empty working
// folder is the current directory.
struct DataPlaces {
    char working[512] = "";
    char installed[512] = "";
};

// "<prefix>/share/stelor/" for a program at "<prefix>/bin/<name>" (any folder name in place of
// bin); empty when exe_path has fewer than two levels.
void installed_data_directory(const char* exe_path, char* out, std::size_t size);

// The places of the running program: `working_directory` (may be null or empty; a '/' is added
// when it lacks one) and the installed folder of the executable (/proc/self/exe).
DataPlaces data_places(const char* working_directory);

// The path to open `name` from: the working folder's file when it exists, else the installed
// folder's when that exists. When neither exists the path is the working folder's and the result
// false.
bool find_data_file(const DataPlaces& places, const char* name, char* path, std::size_t size);

// The text " (neither in 'W' nor in 'I')" that a message of a file missing from both folders
// carries; W is the current directory's path when the working folder is empty.
void missing_places_text(const DataPlaces& places, char* out, std::size_t size);

} // namespace platform
