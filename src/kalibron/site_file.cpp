/*
 * Turns the text of a site file into a list ordered by name and looks sites up by their code.
 * read_site_file loads the text, then parses and sorts it, so an index into the list holds only
 * until the list is filled or sorted again. When the load fails, the list stays as it was.
 */
#include "kalibron/site_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/core/message_report.h"
#include "kalibron/text_file.h"
#include "kalibron/words.h"

namespace kalibron {

namespace {

// Longest line taken; the rest of a longer line is dropped.
constexpr std::size_t max_line_length = 255;

void parse_site_line(std::string_view line, SiteRecord& site) {
    // The reset clears what an earlier parse left in the entry, so an early return leaves the
    // remaining fields at 0: "Hill 15.5 x 300 7" keeps longitude 15.5, but latitude, altitude and
    // code are 0.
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
    while (start < text.size() && list.count < max_sites) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final newline this lands one past the end of the text, and the loop condition
        // then stops before substr is called.
        start = end + 1;
        if (line.size() > max_line_length) line = line.substr(0, max_line_length);
        if (!line.empty() && line[0] == '!') continue;
        parse_site_line(line, list.sites[list.count]);
        ++list.count;
    }
}

// Entries of equal name can change their order: with B, B, A the first B is swapped with A and
// ends up behind the second.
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
    sort_sites(list);
    return true;
}

int find_site_code(const SiteList& list, int site_code) {
    for (int i = 0; i < list.count; ++i)
        if (list.sites[i].site_code == site_code) return i;
    return -1;
}

} // namespace kalibron
