// The upload settings of zelvor.vmo: the camera's index, the server keys, the defaults, the
// required keys and the bad lines and names.
#include <gtest/gtest.h>

#include <string>

#include "stelor/flux/zelvor_settings.h"

namespace {

using stelor::flux::parse_zelvor_settings;
using stelor::flux::ZelvorSettings;

// Joins the messages without a separator, so a test can compare the log as a whole; an empty `all`
// means that nothing was reported.
class Lines final : public core::MessageSink {
  public:
    void message(const char* text) override { all += text; }
    std::string all;
};

// Two cameras; the entries of camera 02 are complete.
const std::string two_cameras = "! Zelvor configuration\r\n"
                                "FluxServer 127.0.0.1:8080\r\n"
                                "FluxFormRT wrong/form\r\n"
                                "FluxForm flux/upload.php   ! the form\r\n"
                                "FluxOptions --retry 2 --connect-timeout 5 -H X-A:1\r\n"
                                "CameraName01 ALPHA\r\n"
                                "ObserverFirstName01 Wrong\r\n"
                                "CameraName02 Beta\r\n"
                                "ObserverFirstName02 Anna\r\n"
                                "ObserverMiddleName02 \r\n"
                                "ObserverLastName02 Berg\r\n"
                                "observercode02 anber\r\n"
                                "ReporterFirstName02 Carl\r\n"
                                "ReporterLastName02 \r\n"
                                "ObservingSiteName02 Hill\r\n"
                                "ObservingSiteCountry02 Germany\r\n"
                                "CameraType02 Watec 902H2\r\n"
                                "IntensifierType02 Gen II\r\n"
                                "LensType02 Fujinon\r\n"
                                "LensFocalLength02 12 mm\r\n"
                                "LensFStop02 0.8\r\n";

// Holds what one parse gives back. The warning starts zeroed, so it can be printed as a string
// even when the parser wrote nothing to it.
struct Parsed {
    bool ok = false;
    ZelvorSettings s;
    char warning[300] = {};
    Lines log;
};

// The text goes in as pointer and length, and the size of the warning buffer goes with it. Use a
// new Parsed for each call, because the log is only ever appended to.
void parse(const std::string& text, const char* camera, Parsed& p) {
    p.ok = parse_zelvor_settings(text.data(), text.size(), camera, p.s, p.warning, sizeof p.warning,
                                 p.log);
}

// The name is matched without regard to case: "beta" finds the value of CameraName02, and the
// index 02 then selects the other entries, so the "Wrong" of index 01 must not appear.
TEST(ZelvorSettings, TheConfiguredCameraTakesOnlyItsOwnEntries) {
    Parsed p;
    parse(two_cameras, "beta", p);
    ASSERT_TRUE(p.ok) << p.warning;
    EXPECT_STREQ(p.s.flux_server, "127.0.0.1:8080");
    EXPECT_STREQ(p.s.flux_form, "flux/upload.php"); // FluxFormRT is another key
    EXPECT_STREQ(p.s.flux_options, "--retry 2 --connect-timeout 5 -H X-A:1");
    // The camera name and the observer code come back in upper case (Beta gives BETA, anber gives
    // ANBER), while the other values keep their spelling.
    EXPECT_STREQ(p.s.camera_name, "BETA");
    EXPECT_STREQ(p.s.observer_first_name, "Anna");
    EXPECT_STREQ(p.s.observer_middle_name, "");
    EXPECT_STREQ(p.s.observer_code, "ANBER");
    EXPECT_STREQ(p.s.reporter_first_name, "Carl");
    EXPECT_STREQ(p.s.reporter_last_name, "Berg"); // empty: the observer's
    EXPECT_STREQ(p.s.camera_type, "Watec 902H2");
    EXPECT_STREQ(p.s.lens_focal_length, "12 mm");
    // Empty optional values, such as the middle name, are accepted without a message.
    EXPECT_EQ(p.log.all, "");
}

TEST(ZelvorSettings, EachMissingRequiredKeyIsNamed) {
    Parsed none;
    parse(two_cameras, "GAMMA", none);
    EXPECT_FALSE(none.ok);
    EXPECT_STREQ(none.warning,
                 "WARNING: Missing entry for camera 'GAMMA' in configuration file 'Zelvor.VMO'!");
    const char* keys[] = {
        "FluxServer ",       "FluxForm ",           "ObserverFirstName02",    "ObserverLastName02",
        "observercode02",    "ObservingSiteName02", "ObservingSiteCountry02", "CameraType02",
        "IntensifierType02", "LensType02",          "LensFocalLength02",      "LensFStop02"};
    // Takes one required line out of a complete file at a time, so the warning can name only that
    // key.
    for (const char* key : keys) {
        std::string text = two_cameras;
        // The leading newline ties the match to the start of a line, and the blank after
        // "FluxForm" keeps it from finding FluxFormRT.
        const std::size_t at = text.find(std::string("\n") + key);
        ASSERT_NE(at, std::string::npos) << key;
        // Erases from the key's first character through its line end; the newline before the key
        // stays, so the neighbouring lines do not run together.
        text.erase(at + 1, text.find('\n', at + 1) - at);
        Parsed p;
        parse(text, "BETA", p);
        EXPECT_FALSE(p.ok) << key;
        std::string name = key;
        // Cuts at the first blank or zero, so "LensType02" becomes "LensType": the warning names
        // the key without the camera's index.
        name = name.substr(0, name.find_first_of(" 0"));
        if (name == "observercode") name = "ObserverCode";
        EXPECT_EQ(std::string(p.warning),
                  "WARNING: Missing entry '" + name + "' in configuration file 'Zelvor.VMO'!");
    }
}

TEST(ZelvorSettings, LongLinesAreCutAndBadCameraNamesRefused) {
    // A line longer than 127 characters keeps its first 127; the rest is not read as a line.
    std::string text = two_cameras + "LensType02 " + std::string(116, 'x') + "FluxServer evil\n";
    Parsed p;
    parse(text, "BETA", p);
    ASSERT_TRUE(p.ok) << p.warning;
    // "LensType02 " has 11 characters, and 11 + 116 = 127 fills the line exactly, so the text from
    // "FluxServer" on is dropped. The later entry also replaces the Fujinon of the earlier one.
    EXPECT_EQ(std::string(p.s.lens_type), std::string(116, 'x'));
    EXPECT_STREQ(p.s.flux_server, "127.0.0.1:8080");
    EXPECT_EQ(p.log.all, "WARNING: Line 22 of 'Zelvor.VMO' is longer than 127 characters; its "
                         "end is ignored!\n");

    // Each name holds a slash, a semicolon or a double quote. The added CameraName02 line
    // overrides Beta, so the lookup succeeds and the refusal comes from the check of the name
    // itself.
    for (const char* name : {"../up", "a/b", "x;type=text/html", "say\"hi\""}) {
        std::string bad = two_cameras + "CameraName02 " + name + "\n";
        Parsed q;
        parse(bad, name, q);
        EXPECT_FALSE(q.ok) << name;
        EXPECT_NE(std::string(q.warning).find("cannot be part of a file name"), std::string::npos)
            << q.warning;
    }
    // Shell characters are harmless without a shell: they stay in the name.
    Parsed shell;
    parse(two_cameras + "CameraName02 cam$(x)|&\n", "cam$(x)|&", shell);
    EXPECT_TRUE(shell.ok) << shell.warning;
    EXPECT_STREQ(shell.s.camera_name, "CAM$(X)|&");
}

} // namespace
