/*
 * Turns the text of the observing-site file into a checked list sorted by name, and looks sites up
 * by code. Reading runs in a fixed order: parse, check, sort. The check comes before the sort
 * because it treats entries as being in file order when it says which line took a code first. Each
 * record carries its line number, so messages can still point into the file.
 */
#include "kalibron/site_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/astro/site_ranges.h"
#include "common/core/message_report.h"
#include "kalibron/text_file.h"
#include "kalibron/words.h"

namespace kalibron {

namespace {

// Longest line taken; the rest of a longer line is dropped.
constexpr std::size_t max_line_length = 255;

void parse_site_line(std::string_view line, SiteRecord& site) {
    // Emptying the list only sets its count to 0, so this slot may still hold an older record;
    // fields after an early return must read 0.
    site = SiteRecord{};
    WordCursor words(line);
    std::string_view word = words.next();
    const std::size_t name_length = std::min(word.size(), sizeof site.name - 1);
    std::memcpy(site.name, word.data(), name_length);
    site.name[name_length] = '\0';
    double value = 0.0;
    long number = 0;
    // As a formatted scan: the first field that is missing or no number ends the line.
    if (!parse_float(words.next(), value)) return;
    site.longitude_deg = static_cast<float>(value);
    if (!parse_float(words.next(), value)) return;
    site.latitude_deg = static_cast<float>(value);
    if (!parse_int(words.next(), number)) return;
    site.altitude_m = static_cast<std::int32_t>(number);
    if (!parse_int(words.next(), number)) return;
    site.site_code = static_cast<std::int32_t>(number);
}

} // namespace

void parse_site_file(std::string_view text, SiteList& list) {
    list.count = 0;
    std::size_t start = 0;
    int line_number = 0;
    while (start < text.size() && list.count < max_sites) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Skips the newline. Text ending in a newline leaves start at text.size(), so no extra
        // blank entry follows the last line.
        start = end + 1;
        ++line_number;
        if (line.size() > max_line_length) line = line.substr(0, max_line_length);
        if (!line.empty() && line[0] == '!') continue;
        parse_site_line(line, list.sites[list.count]);
        list.sites[list.count].line = line_number;
        ++list.count;
    }
}

bool check_sites(const SiteList& list, core::MessageSink& sink) {
    for (int i = 0; i < list.count; ++i) {
        const SiteRecord& site = list.sites[i];
        if (site.name[0] == '\0') continue;
        if (!astro::site_in_range(site.longitude_deg, site.latitude_deg, site.altitude_m,
                                  site.site_code)) {
            core::report(sink,
                         "ERROR: Site '%s' in line %i of 'kalibron.osc' is out of range "
                         "(longitude above -180 up to 180, latitude -90 to 90, altitude 0 to "
                         "5000 m, code 0 or more)!\n",
                         site.name, site.line);
            return false;
        }
        // Compares with earlier entries only, so the later line is the one reported. Two lines
        // holding just a name both have code 0, and the second is refused.
        for (int j = 0; j < i; ++j) {
            if (list.sites[j].name[0] != '\0' && list.sites[j].site_code == site.site_code) {
                core::report(sink,
                             "ERROR: Site code %i in line %i of 'kalibron.osc' is taken by line "
                             "%i already!\n",
                             static_cast<int>(site.site_code), site.line, list.sites[j].line);
                return false;
            }
        }
    }
    return true;
}

// Swaps whole records, so code and line number stay with their name. Empty names sort first, and
// capitals come before small ASCII letters.
void sort_sites(SiteList& list) {
    for (int i = 0; i < list.count; ++i)
        for (int j = i + 1; j < list.count; ++j)
            if (std::strcmp(list.sites[i].name, list.sites[j].name) > 0)
                std::swap(list.sites[i], list.sites[j]);
}

bool read_site_file(const char* path, SiteList& list, core::MessageSink& sink) {
    std::string text;
    if (!read_text_file(path, text)) {
        core::report(sink, "ERROR: The observing site file 'kalibron.osc' could not be opened!\n");
        return false;
    }
    parse_site_file(text, list);
    // On failure the list stays filled but unsorted; an unreadable file leaves it untouched.
    if (!check_sites(list, sink)) return false;
    sort_sites(list);
    return true;
}

// The index holds only until the list is sorted or parsed again.
int find_site_code(const SiteList& list, int site_code) {
    for (int i = 0; i < list.count; ++i)
        if (list.sites[i].site_code == site_code) return i;
    return -1;
}

} // namespace kalibron
