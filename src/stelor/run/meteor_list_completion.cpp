/*
 * Gathers the names of a folder's ".inf" files, parses each into a record, sorts the records by
 * begin time, formats one row per record and merges the rows into the text of meteors.csv. The
 * list is written back only when the merge added a row. A data file that cannot be read or parsed
 * is passed over without a message.
 */
#include "stelor/run/meteor_list_completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/astro/julian_date.h"
#include "common/core/message_report.h"
#include "common/image/output_file.h"
#include "stelor/meteor/meteor_data_reader.h"
#include "stelor/meteor/meteor_list_csv.h"
#include "stelor/meteor/meteor_list_merge.h"
#include "stelor/meteor/meteor_list_rebuild.h"

namespace stelor::run {

namespace {

// Larger files are no meteor data files or meteor lists of one night.
constexpr off_t max_file_bytes = 64 << 20;

bool read_whole(const std::string& path, std::string& text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_file_bytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Damaged data files are the export's to report; the start does not repeat it every night.
class Quiet final : public core::MessageSink {
  public:
    void message(const char*) override {}
};

struct Rebuilt {
    double begin_s = 0.0; // seconds of the Julian date scale
    int number = 0;       // from "me%03i.inf", else 0
    std::unique_ptr<meteor::MeteorDataRecord> data;
};

} // namespace

void complete_meteor_list(const char* folder, core::MessageSink& out) {
    // File names are appended to `dir` with no separator between, so `folder` must end in a slash.
    // An empty one means the current directory.
    const std::string dir = folder;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::size_t n = std::strlen(e->d_name);
            // The length test keeps out a file named just ".inf".
            if (n > 4 && std::strcmp(e->d_name + n - 4, ".inf") == 0) names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    if (names.empty()) return;
    std::sort(names.begin(), names.end());
    std::vector<Rebuilt> meteors;
    Quiet quiet;
    for (const std::string& name : names) {
        std::string text;
        Rebuilt m;
        m.data = std::make_unique<meteor::MeteorDataRecord>();
        if (!read_whole(dir + name, text) ||
            !meteor::parse_meteor_data(text.data(), text.size(), name.c_str(), *m.data, quiet))
            continue;
        int number = 0;
        char extra = 0;
        // The trailing %c proves that ".in" followed the digits: "me007.inf" gives 7 and 'f',
        // while "me12_5.inf" stops at the underscore with one value and keeps number 0.
        if (std::sscanf(name.c_str(), "me%d.in%c", &number, &extra) == 2 && extra == 'f')
            m.number = number;
        const core::CivilDate& date = m.data->date;
        // A day counts 86400 s, so meteors after midnight sort behind those before it.
        m.begin_s = astro::julian_date(date.day, date.year, date.month) * 86400.0 +
                    meteor::data_point_seconds(*m.data, 0);
        meteors.push_back(std::move(m));
    }
    // Records with equal begin times keep the name order of the earlier sort, so the fallback
    // numbers come out the same at each start.
    std::stable_sort(meteors.begin(), meteors.end(),
                     [](const Rebuilt& a, const Rebuilt& b) { return a.begin_s < b.begin_s; });
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < meteors.size(); ++i) {
        const Rebuilt& m = meteors[i];
        // An unnumbered file that is third in time gets 3; numbered files count in that place too.
        const int number = m.number != 0 ? m.number : static_cast<int>(i) + 1;
        char text[meteor::csv_row_size];
        if (meteor::format_meteor_list_row(text, sizeof text,
                                           meteor::rebuilt_list_row(*m.data, number, {})) > 0)
            rows.emplace_back(text);
    }
    const std::string path = dir + "meteors.csv";
    // With no list yet, `live` stays empty and the merge has just the new rows.
    std::string live;
    (void)read_whole(path, live);
    int kept = 0, added = 0;
    const std::string merged = meteor::merge_meteor_list(live, rows, kept, added);
    if (added == 0) return;
    image::OutputFile file;
    // Closing belongs to the test, since a failure can still show up there.
    if (!file.open(path.c_str()) || !file.write(merged.data(), merged.size()) || !file.close()) {
        core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
        return;
    }
    core::report(out, "Added %i meteor(s) of their data files to '%s'\n", added, path.c_str());
}

} // namespace stelor::run
