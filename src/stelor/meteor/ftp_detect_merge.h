// Merging the FTPdetectinfo files of one night (written by several runs, or by the night's
// program and an earlier export) with blocks rebuilt from its data files into one list of
// blocks, none lost and none twice.
#pragma once

#include <string>
#include <vector>

namespace stelor::meteor {

// A block rebuilt from a meteor's data file.
struct RebuiltFtpBlock {
    std::string text;     // the whole block, from its separator line on
    double begin_s = 0.0; // the meteor's begin (any one scale for the night, e.g. seconds of JD)
};

// An FTPdetectinfo text cut into its blocks: the 11 lines of count and header, then one block
// from each separator line to the next. False (no blocks) when the first line is no count line.
// `by_export` tells a file written by stelor-export (its "Processed with stelor-export" line).
bool ftp_file_blocks(const std::string& text, std::vector<std::string>& blocks, bool& by_export);

// The frame file and the point count a block names ("" and -1 when it names none).
void ftp_block_meteor(const std::string& block, std::string& frame_file, int& points);

// The night's blocks: every block of the files written by the program (in the files' order; a
// block that is the same text as one kept already is left out), each block of an exported file
// that names a frame file and point count no program-written block names, then each rebuilt
// block whose frame file and point count no kept block names; all in the order of the meteors'
// begin (a kept block takes that of the rebuilt block of its meteor, a block without one that
// of the block before it). `kept` and `added` count the kept and the rebuilt blocks.
std::vector<std::string> merge_ftp_blocks(const std::vector<std::string>& file_texts,
                                          const std::vector<RebuiltFtpBlock>& rebuilt, int& kept,
                                          int& added);

} // namespace stelor::meteor
