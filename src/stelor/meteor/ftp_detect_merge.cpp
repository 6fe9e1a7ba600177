/*
 * Cuts exchange files into blocks, drops repeats and returns the rest in time order with their
 * text unchanged. merge_ftp_blocks fills one list from three sources in order of precedence:
 * program-written blocks, exported ones, then rebuilt ones. Blocks are compared either by their
 * whole text or by the frame file and point count that ftp_block_meteor reads from them. Only
 * rebuilt blocks bring a begin time, which they pass on to the kept blocks of the same meteor
 * before the sort.
 */
#include "stelor/meteor/ftp_detect_merge.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "stelor/meteor/ftp_detect_info.h"

namespace stelor::meteor {

namespace {

// Has to equal the separator line of format_ftp_meteor. The parentheses matter: braces would make
// a string of two characters.
const std::string separator(55, '-');

struct Block {
    std::string text;
    std::string frame_file;
    int points = -1;
    double begin_s = 0.0;
    bool timed = false; // begin_s is the meteor's own
};

Block make_block(const std::string& text) {
    Block b;
    b.text = text;
    ftp_block_meteor(text, b.frame_file, b.points);
    return b;
}

bool same_meteor(const Block& a, const Block& b) {
    // A block without a readable point count equals no other, so damaged blocks are not taken for
    // one meteor; only identical text can drop them.
    return a.points >= 0 && a.points == b.points && a.frame_file == b.frame_file;
}

} // namespace

bool ftp_file_blocks(const std::string& text, std::vector<std::string>& blocks, bool& by_export) {
    blocks.clear();
    by_export = false;
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    // The number only proves that this is a count line; the blocks are found by their separators,
    // whatever it says.
    if (!std::getline(lines, line) || std::sscanf(line.c_str(), "Meteor Count = %d", &count) != 1)
        return false;
    while (std::getline(lines, line)) {
        if (line.rfind("Processed with stelor-export", 0) == 0) by_export = true;
        // Opening the block before the line is added makes the separator its first line. Lines
        // before the first separator belong to no block.
        if (line == separator) blocks.emplace_back();
        // The newline is added even to a last line that had none, so equal blocks compare as equal
        // text wherever they stood.
        if (!blocks.empty()) blocks.back() += line + "\n";
    }
    return true;
}

void ftp_block_meteor(const std::string& block, std::string& frame_file, int& points) {
    frame_file.clear();
    points = -1;
    std::istringstream lines(block);
    std::string line, calibration, header;
    if (!std::getline(lines, line) || line != separator || !std::getline(lines, frame_file) ||
        !std::getline(lines, calibration) || !std::getline(lines, header)) {
        // The second line may have been read already when a later one is missing.
        frame_file.clear();
        return;
    }
    char camera[32];
    int number = 0;
    // Reads camera, meteor number and point count: "XX01 0003 0012" gives 12. `%31s` skips the
    // padding in front of a short code and leaves room for the terminator.
    if (std::sscanf(header.c_str(), "%31s %d %d", camera, &number, &points) != 3) points = -1;
}

std::vector<std::string> merge_ftp_blocks(const std::vector<std::string>& file_texts,
                                          const std::vector<RebuiltFtpBlock>& rebuilt, int& kept,
                                          int& added) {
    std::vector<Block> from_program, from_export;
    for (const std::string& text : file_texts) {
        std::vector<std::string> blocks;
        bool by_export = false;
        if (!ftp_file_blocks(text, blocks, by_export)) continue;
        for (const std::string& b : blocks)
            (by_export ? from_export : from_program).push_back(make_block(b));
    }
    std::vector<Block> night;
    for (const Block& b : from_program)
        if (std::none_of(night.begin(), night.end(),
                         [&b](const Block& k) { return k.text == b.text; }))
            night.push_back(b);
    // Fixed before exported blocks join the list: they are compared by meteor with program blocks
    // only, so two exported blocks of one meteor with different text both stay.
    const std::size_t program_blocks = night.size();
    for (const Block& b : from_export)
        if (std::none_of(night.begin(), night.begin() + static_cast<std::ptrdiff_t>(program_blocks),
                         [&b](const Block& k) { return same_meteor(k, b); }) &&
            std::none_of(night.begin(), night.end(),
                         [&b](const Block& k) { return k.text == b.text; }))
            night.push_back(b);
    kept = static_cast<int>(night.size());
    added = 0;
    for (const RebuiltFtpBlock& r : rebuilt) {
        Block b = make_block(r.text);
        b.begin_s = r.begin_s;
        b.timed = true;
        bool found = false;
        // Runs on after a match, because several kept blocks may describe the same meteor and all
        // need its time. Blocks already timed keep theirs.
        for (Block& k : night)
            if (!k.timed && same_meteor(k, b)) {
                k.begin_s = r.begin_s;
                k.timed = found = true;
            }
        // The second test catches a further rebuilt block of a meteor whose blocks are all timed
        // by now; `found` alone would let it in twice.
        if (found || std::any_of(night.begin(), night.end(),
                                 [&b](const Block& k) { return same_meteor(k, b); }))
            continue;
        night.push_back(b);
        ++added;
    }
    // A block without a data file keeps its place after the block before it.
    for (std::size_t i = 1; i < night.size(); ++i)
        if (!night[i].timed) night[i].begin_s = night[i - 1].begin_s;
    // Stability keeps a block with a borrowed time behind its lender: begins of 10, none and 5
    // become 10, 10, 5 and sort to 5, 10, 10. An untimed first block keeps 0.
    std::stable_sort(night.begin(), night.end(),
                     [](const Block& a, const Block& b) { return a.begin_s < b.begin_s; });
    std::vector<std::string> texts;
    texts.reserve(night.size());
    for (const Block& b : night) texts.push_back(b.text);
    return texts;
}

} // namespace stelor::meteor
