// The writers of the night's exchange files: the counted file renamed into place with each
// block, and the row file appended row by row, on a real file system.
#include <gtest/gtest.h>

#include <string>

#include "stelor/output/counted_block_file.h"
#include "stelor/output/row_file.h"
#include "stelor/output/temp_dir.h"

namespace {

using testing_support::read_file;

struct Sink : core::MessageSink {
    std::string all;
    void message(const char* text) override { all += text; }
};

stelor::output::CountedBlock block_of(const std::string& text) {
    stelor::output::CountedBlock b;
    b.count_prefix = "Count = ";
    b.count_digits = 4;
    b.header = "header\n";
    b.block = text.c_str();
    b.block_length = text.size();
    return b;
}

TEST(CountedBlockFile, EachBlockRaisesTheCountAndTheFileIsAlwaysWhole) {
    testing_support::TempDir dir;
    const std::string path = dir.file("counted.txt");
    Sink sink;
    const std::string one = "--\nfirst\n", two = "--\nsecond\n";
    EXPECT_EQ(stelor::output::append_counted_block(path.c_str(), block_of(one), sink), 1);
    EXPECT_EQ(read_file(path), "Count = 0001\nheader\n--\nfirst\n");
    // A temporary file left by a crash in the middle of the next block is written over.
    dir.write("counted.txt.tmp", "Count = 0002\nheader\n--\nfirst\n--\nsec");
    EXPECT_EQ(stelor::output::append_counted_block(path.c_str(), block_of(two), sink), 2);
    EXPECT_EQ(read_file(path), "Count = 0002\nheader\n--\nfirst\n--\nsecond\n");
    EXPECT_FALSE(dir.exists("counted.txt.tmp"));
    EXPECT_EQ(sink.all, "");
}

TEST(CountedBlockFile, AFileWithoutItsCountLineIsLeftAsItIs) {
    testing_support::TempDir dir;
    Sink sink;
    for (const std::string text :
         {"someone else's notes\n", "Count = 12\n", "Count = 00x1\n", ""}) {
        dir.write("other.txt", text);
        const std::string path = dir.file("other.txt");
        EXPECT_EQ(stelor::output::append_counted_block(path.c_str(), block_of("--\n"), sink), 0);
        EXPECT_EQ(read_file(path), text);
    }
    EXPECT_NE(sink.all.find("has no count line; left as it is!\n"), std::string::npos);
    sink.all.clear();
    const std::string missing = dir.file("no/such/folder.txt");
    EXPECT_EQ(stelor::output::append_counted_block(missing.c_str(), block_of("--\n"), sink), 0);
    EXPECT_EQ(sink.all, "WARNING: Could not write '" + missing + "'!\n");
}

TEST(RowFile, HeaderOnceRowsAppendedATornRowCutOff) {
    testing_support::TempDir dir;
    const std::string path = dir.file("rows.csv");
    Sink sink;
    EXPECT_TRUE(stelor::output::append_row(path.c_str(), "a,b\n", "1,2\n", sink));
    EXPECT_TRUE(stelor::output::append_row(path.c_str(), "a,b\n", "3,4\n", sink));
    EXPECT_EQ(read_file(path), "a,b\n1,2\n3,4\n");
    // A crash in the middle of a row leaves it torn; the next row replaces the torn piece.
    dir.write("rows.csv", "a,b\n1,2\n3,");
    EXPECT_TRUE(stelor::output::append_row(path.c_str(), "a,b\n", "5,6\n", sink));
    EXPECT_EQ(read_file(path), "a,b\n1,2\n5,6\n");
    // So is a torn header.
    dir.write("rows.csv", "a,");
    EXPECT_TRUE(stelor::output::append_row(path.c_str(), "a,b\n", "7,8\n", sink));
    EXPECT_EQ(read_file(path), "a,b\n7,8\n");
    EXPECT_EQ(sink.all, "");
    const std::string folder = dir.path();
    EXPECT_FALSE(stelor::output::append_row(folder.c_str(), "a,b\n", "1,2\n", sink));
    EXPECT_EQ(sink.all, "WARNING: Could not write '" + folder + "'!\n");
}

} // namespace
