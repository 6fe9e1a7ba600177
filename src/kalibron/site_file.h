// The observing-site file "kalibron.osc": one site a line, "name longitude latitude altitude
// code", lines starting with "!" are comments. The tool offers the sites sorted by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/core/message_sink.h"

namespace kalibron {

inline constexpr char site_file_name[] = "kalibron.osc";
inline constexpr int max_sites = 100;
inline constexpr int site_name_size = 256; // at most 255 characters and the terminator

struct SiteRecord {
    char name[site_name_size] = {};
    float longitude_deg = 0.0f; // east positive
    float latitude_deg = 0.0f;
    std::int32_t altitude_m = 0;
    std::int32_t site_code = 0;
    int line = 0; // line of the site file, from 1 (for messages)
};

struct SiteList {
    SiteRecord sites[max_sites];
    int count = 0;
};

// Takes the sites of a site file's text into `list` (emptied first): every line that does not
// begin with "!" takes the next entry, its five fields read in order (a name of at most 255
// characters; fields that are missing, not numbers or not finite stay 0 or empty; a longer name
// or line is cut). A blank line gives an entry with an empty name. At most max_sites entries.
void parse_site_file(std::string_view text, SiteList& list);

// Sorts the entries by name in ascending byte order.
void sort_sites(SiteList& list);

// Checks the named entries of a parsed list: a site outside the ranges the reference star file's
// reader takes (astro/site_ranges.h), or a site code that an earlier line took, is reported with
// its line number and gives false. A blank line's empty entry is not checked.
bool check_sites(const SiteList& list, core::MessageSink& sink);

// Reads, checks and sorts the site file at `path`; a file that cannot be read gives
// "ERROR: The observing site file 'kalibron.osc' could not be opened!" and false, a file with a
// site that check_sites refuses false as well.
bool read_site_file(const char* path, SiteList& list, core::MessageSink& sink);

// Index of the first entry with `site_code`, or -1.
int find_site_code(const SiteList& list, int site_code);

} // namespace kalibron
