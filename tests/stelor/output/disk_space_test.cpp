// The disk check's decisions on plain data: which folders go and in which order, the limits and
// the hysteresis of the image saving, and what the check logs.
#include "stelor/output/disk_space.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using stelor::output::check_disk;
using stelor::output::deletable_nights;
using stelor::output::DiskAccess;
using stelor::output::DiskSpaceSettings;
using stelor::output::DiskWatch;
using stelor::output::is_night_folder_name;
using stelor::output::resume_free_mb;
using stelor::output::SavingChange;
using stelor::output::update_saving;

TEST(DiskSpace, OnlyEightDigitDatesAreNightFolders) {
    // Eight characters are not enough: month 13, month 00, day 00 and day 32 are turned down, as
    // are a letter among the digits and a leading minus sign, which a plain number conversion
    // would accept.
    const struct {
        const char* name;
        bool night;
    } cases[] = {
        {"20260812", true},   {"19991231", true},  {"20260101", true},  {"2026081", false},
        {"202608120", false}, {"20261301", false}, {"20260800", false}, {"20260832", false},
        {"2026o812", false},  {"photos", false},   {"", false},         {"20260812.old", false},
        {"-2026081", false},  {"20260012", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_night_folder_name(c.name), c.night) << c.name;
}

TEST(DiskSpace, OldestNightsGoFirstNeverTheCurrentNorOtherFolders) {
    // The nights are deliberately out of order and mixed with names that look almost like dates,
    // so both the sorting and the filter are put to work.
    const std::vector<std::string> folders = {"20260812", "photos",   "20251231", "20260813",
                                              "2026081",  "20260101", "20261301", "archive"};
    EXPECT_EQ(deletable_nights(folders, "20260813"),
              (std::vector<std::string>{"20251231", "20260101", "20260812"}));
    // Without a current night among them all nights may go.
    EXPECT_EQ(deletable_nights(folders, ""),
              (std::vector<std::string>{"20251231", "20260101", "20260812", "20260813"}));
    // The current night is kept even when it is the only one, so the list may be empty and the
    // check must cope with that.
    EXPECT_TRUE(deletable_nights({"photos", "20260813"}, "20260813").empty());
}

TEST(DiskSpace, SavingStopsBelowTheLimitAndResumesAboveTheMargin) {
    // 375 lies a quarter above 300. A quarter of 20 would be only 5 MB, too small a gap, so there
    // the fixed margin decides and gives 30.
    EXPECT_EQ(resume_free_mb(300), 375);
    EXPECT_EQ(resume_free_mb(20), 30); // at least 10 MB above
    // One disk through the night with a limit of 300 MB (resumed at 375 MB).
    const struct {
        long long free_mb;
        bool saving;
        SavingChange change;
    } steps[] = {
        {1000, true, SavingChange::none},    {300, true, SavingChange::none},
        {299, false, SavingChange::stopped}, {100, false, SavingChange::none},
        {300, false, SavingChange::none},    {374, false, SavingChange::none},
        {375, true, SavingChange::resumed},  {310, true, SavingChange::none},
        {0, false, SavingChange::stopped},
    };
    // The state carries over from step to step, so the order of the table matters: 300 MB keeps
    // saving on before the stop but does not bring it back after it, and 310 MB is enough again
    // once 375 MB has been reached.
    bool saving = true;
    for (const auto& s : steps) {
        // The call changes saving through its reference and returns only the transition, so the
        // state must be compared after it.
        EXPECT_EQ(update_saving(saving, s.free_mb, 300), s.change) << s.free_mb;
        EXPECT_EQ(saving, s.saving) << s.free_mb;
    }
}

// A disk of night folders, each taking some MB, with what the check logged.
class FakeDisk final : public DiskAccess, public core::MessageSink {
  public:
    bool free_mb(const std::string& directory, std::int64_t& mb) override {
        // Any other directory counts as unmeasurable, so a check that passes on a wrong path fails
        // its test. The output value stays untouched on failure.
        if (directory != "/data/" || unknown) return false;
        mb = free;
        return true;
    }
    std::vector<std::string> folder_names(const std::string&) override {
        std::vector<std::string> names;
        // The map yields its names in ascending order, so this disk cannot show whether the check
        // sorts; the test of deletable_nights covers that.
        for (const auto& [name, size] : folders) names.push_back(name);
        return names;
    }
    bool remove_folder(const std::string& path, std::string& error) override {
        // Noted before the refusal is decided, so the list holds attempts, including those that
        // failed.
        removed.push_back(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name == refused) {
            error = "Permission denied";
            return false;
        }
        // The size must be read before the entry is erased. For a name that is not on the disk,
        // at() throws, so deleting an unlisted folder cannot go unnoticed.
        free += folders.at(name);
        folders.erase(name);
        // Switched only here, so the first measurement of a check still succeeds and the one after
        // a deletion fails.
        unknown = unknown_after_removal;
        return true;
    }
    void message(const char* text) override { log += text; }

    std::map<std::string, std::int64_t> folders;
    std::int64_t free = 0;
    bool unknown = false;
    bool unknown_after_removal = false;
    std::string refused;
    std::vector<std::string> removed;
    std::string log;
};

TEST(DiskSpace, TheCheckDeletesTheOldestNightsUntilTheLimitIsFree) {
    FakeDisk disk;
    disk.folders = {
        {"20260810", 40}, {"20260811", 50}, {"20260812", 60}, {"20260813", 500}, {"photos", 900}};
    disk.free = 250;
    DiskWatch watch;
    // The same object serves as disk and as message sink, which is why it is passed twice. The
    // space goes from 250 to 290 to 340 MB; that meets the limit of 300, so 20260812 stays
    // although it could go too.
    check_disk(disk, DiskSpaceSettings{300, true}, "/data/", "20260813", "22:05:00", watch, disk);
    EXPECT_EQ(disk.removed, (std::vector<std::string>{"/data/20260810", "/data/20260811"}));
    EXPECT_EQ(watch.free_mb, 340);
    EXPECT_TRUE(watch.saving);
    EXPECT_EQ(disk.log, "22:05:00 Free disk space: 250 MB\n"
                        "22:05:00 Deleting old night '20260810' for disk space ... ok! (290 MB "
                        "free)\n"
                        "22:05:00 Deleting old night '20260811' for disk space ... ok! (340 MB "
                        "free)\n");
}

TEST(DiskSpace, WithNothingLeftToDeleteSavingStopsOnceAndResumesOnce) {
    FakeDisk disk;
    disk.folders = {{"20260812", 30}, {"20260813", 500}, {"photos", 900}};
    disk.free = 100;
    // One watch is kept through all three checks, since it remembers that saving has stopped. That
    // memory keeps the warning from being repeated at 130 MB and lets 380 MB, above the 375
    // needed, count as a return.
    DiskWatch watch;
    const DiskSpaceSettings settings{300, true};
    check_disk(disk, settings, "/data/", "20260813", "", watch, disk);
    EXPECT_EQ(disk.removed, (std::vector<std::string>{"/data/20260812"}));
    EXPECT_FALSE(watch.saving);
    EXPECT_EQ(disk.log, "Free disk space: 100 MB\n"
                        "Deleting old night '20260812' for disk space ... ok! (130 MB free)\n"
                        "WARNING: Less than 300 MB free disk space: no more images and clips are "
                        "saved; detection goes on!\n");
    disk.log.clear();
    check_disk(disk, settings, "/data/", "20260813", "23:00:00", watch, disk);
    EXPECT_EQ(disk.log, "23:00:00 Free disk space: 130 MB\n"); // said once
    disk.free = 380;
    disk.log.clear();
    check_disk(disk, settings, "/data/", "20260813", "23:05:00", watch, disk);
    EXPECT_TRUE(watch.saving);
    EXPECT_EQ(disk.log, "23:05:00 Free disk space: 380 MB\n"
                        "23:05:00 Free disk space back (380 MB): images and clips are saved "
                        "again\n");
    // The two largest folders would have freed far more than was missing, but the current night
    // and a folder that is no night must survive.
    EXPECT_EQ(disk.folders.count("20260813"), 1u);
    EXPECT_EQ(disk.folders.count("photos"), 1u);
}

TEST(DiskSpace, WithDeletionOffNothingIsDeleted) {
    FakeDisk disk;
    disk.folders = {{"20260810", 400}, {"20260813", 5}};
    disk.free = 10;
    DiskWatch watch;
    // Deleting 20260810 would free 400 MB and meet the limit, so only the switch in the settings
    // holds it back; saving stops instead.
    check_disk(disk, DiskSpaceSettings{300, false}, "/data/", "20260813", "", watch, disk);
    EXPECT_TRUE(disk.removed.empty());
    EXPECT_FALSE(watch.saving);
    EXPECT_EQ(disk.folders.size(), 2u);
}

TEST(DiskSpace, AFolderThatCannotBeDeletedIsLoggedAndTheNextOneGoes) {
    FakeDisk disk;
    disk.folders = {{"20260810", 400}, {"20260811", 400}, {"20260813", 5}};
    disk.free = 10;
    disk.refused = "20260810";
    DiskWatch watch;
    check_disk(disk, DiskSpaceSettings{300, true}, "/data/", "20260813", "", watch, disk);
    // Both paths appear because the refused attempt is recorded too. Only the second frees
    // anything, so the space ends at 10 + 400 = 410 MB and saving goes on.
    EXPECT_EQ(disk.removed, (std::vector<std::string>{"/data/20260810", "/data/20260811"}));
    EXPECT_NE(disk.log.find("WARNING: Could not delete old night '20260810': Permission denied!\n"),
              std::string::npos)
        << disk.log;
    EXPECT_TRUE(watch.saving);
    EXPECT_EQ(watch.free_mb, 410);
}

TEST(DiskSpace, AFreeSpaceUnknownAfterADeletionEndsTheDeleting) {
    FakeDisk disk;
    disk.folders = {{"20260810", 400}, {"20260811", 400}, {"20260813", 5}};
    disk.free = 10;
    disk.unknown_after_removal = true;
    DiskWatch watch;
    check_disk(disk, DiskSpaceSettings{300, true}, "/data/", "20260813", "", watch, disk);
    // The disk now really has 410 MB free, but the check cannot know it. It leaves the second
    // night alone rather than delete without a measurement, and the success line carries no free
    // space.
    EXPECT_EQ(disk.removed, (std::vector<std::string>{"/data/20260810"}));
    EXPECT_EQ(disk.log, "Free disk space: 10 MB\n"
                        "Deleting old night '20260810' for disk space ... ok!\n"
                        "WARNING: Less than 300 MB free disk space: no more images and clips are "
                        "saved; detection goes on!\n");
    EXPECT_FALSE(watch.saving); // until a check measures the space again
}

TEST(DiskSpace, AnUnknownFreeSpaceIsLoggedAndChangesNothing) {
    FakeDisk disk;
    disk.folders = {{"20260810", 400}};
    disk.unknown = true;
    DiskWatch watch;
    check_disk(disk, DiskSpaceSettings{300, true}, "/data/", "20260813", "", watch, disk);
    // Without a first measurement there is nothing to compare with the limit, so the warning is
    // the only output, no night goes, and the watch keeps the saving state it started with.
    EXPECT_EQ(disk.log, "WARNING: Free disk space of '/data/' unknown!\n");
    EXPECT_TRUE(disk.removed.empty());
    EXPECT_TRUE(watch.saving);
}

} // namespace
