/*
 * Combines two sets of list rows as text, parsing just enough of each to compare and sort them.
 * The live rows are taken in first, the rebuilt ones are then checked against them, and the result
 * is sorted by begin. Accepted lines are carried over unchanged, so no value is rounded a second
 * time.
 */
#include "stelor/meteor/meteor_list_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "stelor/meteor/meteor_list_csv.h"

namespace stelor::meteor {

namespace {

// What a row is matched and ordered by.
struct Row {
    std::string text;   // the line with its "\n"
    std::string date;   // "yyyy-mm-dd" of its begin
    double begin_s = 0; // seconds of that day
    int frames = 0;
    bool live = false;
    // Set once a rebuilt row has claimed this one, so that it cannot absorb a second.
    bool matched = false;
};

// The begin and the frames of a row ("number,yyyy-mm-ddThh:mm:ss.sssZ,end,duration,frames,...").
bool parse_row(const std::string& line, Row& row) {
    int number = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, frames = 0;
    double seconds = 0.0, duration = 0.0;
    char end[40];
    // The header row fails at the first number. At least 21 commas means 22 columns; a quoted
    // shower with a comma only adds to the count.
    if (std::sscanf(line.c_str(), "%d,%4d-%2d-%2dT%2d:%2d:%lfZ,%39[^,],%lf,%d,", &number, &year,
                    &month, &day, &hour, &minute, &seconds, end, &duration, &frames) != 10 ||
        frames < 1 || std::count(line.begin(), line.end(), ',') < 21)
        return false;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    row.date = date;
    row.begin_s = hour * 3600.0 + minute * 60.0 + seconds;
    row.frames = frames;
    row.text = line + "\n";
    return true;
}

} // namespace

std::string merge_meteor_list(const std::string& live_text, const std::vector<std::string>& rebuilt,
                              int& kept, int& added) {
    std::vector<Row> rows;
    std::istringstream lines(live_text);
    for (std::string line; std::getline(lines, line);) {
        Row row;
        row.live = true;
        if (parse_row(line, row)) rows.push_back(row);
    }
    kept = static_cast<int>(rows.size());
    added = 0;
    for (const std::string& text : rebuilt) {
        Row row;
        const std::string line =
            !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
        if (!parse_row(line, row)) continue;
        // With one live row at 10.1 s and rebuilt rows at 10.0 and 10.3 s of equal frames, the
        // first claims it and the second is added. Rebuilt rows are not compared with each other.
        const auto same = std::find_if(rows.begin(), rows.end(), [&row](const Row& r) {
            return r.live && !r.matched && r.frames == row.frames && r.date == row.date &&
                   std::fabs(r.begin_s - row.begin_s) <= 0.5;
        });
        if (same != rows.end()) {
            same->matched = true;
            continue;
        }
        rows.push_back(row);
        ++added;
    }
    // Zero-padded dates sort correctly as text. Stability keeps live rows, pushed first, ahead of
    // rebuilt ones with an equal begin.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.date != b.date ? a.date < b.date : a.begin_s < b.begin_s;
    });
    std::string merged = meteor_list_header();
    for (const Row& r : rows) merged += r.text;
    return merged;
}

} // namespace stelor::meteor
