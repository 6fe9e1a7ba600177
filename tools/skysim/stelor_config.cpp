/*
 * Builds the configuration as an in-memory table of key and value texts, then writes it to a text
 * file in one pass. The built-in settings go in first, some computed from the scenario and some
 * fixed, and the scenario's overrides go in last so that they win. Setting a key again replaces
 * its value in place, which means the file holds each key once, in the order of first use. The
 * file is created only after the names passed for its values are checked for blanks.
 */
#include "skysim/stelor_config.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace skysim {

namespace {

// Both texts are cut to fit by snprintf: at most 63 characters of key and 255 of value.
struct Entry {
    char key[64];
    char value[256];
};

// The built-in settings fill at most 71 rows, which leaves at least 89 for keys that only the
// scenario adds.
constexpr int kMaxEntries = 160;

struct EntryTable {
    Entry rows[kMaxEntries];
    int count = 0;

    // Keys match without regard to case, and a replaced row keeps its place and its first
    // spelling. The search comes before the capacity check, so a full table still takes new values
    // for known keys and refuses only new ones.
    bool set(const char* key, const char* value) {
        for (int i = 0; i < count; ++i) {
            if (strcasecmp(rows[i].key, key) == 0) {
                std::snprintf(rows[i].value, sizeof rows[i].value, "%s", value);
                return true;
            }
        }
        if (count >= kMaxEntries) return false;
        std::snprintf(rows[count].key, sizeof rows[count].key, "%s", key);
        std::snprintf(rows[count].value, sizeof rows[count].value, "%s", value);
        ++count;
        return true;
    }
};

bool has_blank(const char* s) {
    return std::strpbrk(s, " \t\n") != nullptr;
}

} // namespace

bool write_stelor_config(const char* path, const Scenario& sc, const char* video_path,
                         const char* reference_path, const char* base_directory,
                         const char* mask_path, char* error, size_t error_size) {
    // The null test must precede has_blank, because strpbrk cannot take a null pointer. `path` is
    // left out since it never appears inside the file.
    if (has_blank(video_path) || has_blank(reference_path) || has_blank(base_directory) ||
        (mask_path != nullptr && has_blank(mask_path))) {
        std::snprintf(
            error, error_size,
            "file names in the configuration cannot hold blanks: use another output path");
        return false;
    }
    // The table takes about 51 KB (160 rows of 320 bytes), hence the heap rather than the stack.
    auto table = std::make_unique<EntryTable>();
    // One scratch buffer serves all computed values, because set() copies the text before the next
    // use.
    char v[256];
    auto t = [&](const char* key, const char* value) { table->set(key, value); };
    t("AutoConfiguration", "no");
    t("FrameGrabberType", "1");
    t("FrameGrabberDeviceNumber", "0");
    t("VideoSignalType", sc.standard == VideoStandard::Pal ? "PAL" : "NTSC");
    t("InterlacedVideo", "yes");
    t("TimeBase", "3");
    t("VideoClockOffset", "0 0 0");
    std::snprintf(v, sizeof v, "%i %i %i", sc.hour, sc.minute, sc.second);
    t("VideoTapeStartTime", v);
    t("TimeDriftCorrection", "0");
    t("TimeZoneCorrection", "0");
    t("DSTCorrection", "no");
    t("DateBase", "3");
    t("DateCorrection", "no");
    std::snprintf(v, sizeof v, "%i %i %i", sc.day, sc.month, sc.year);
    t("VideoTapeStartDate", v);
    if (sc.timestamp) {
        // `len` is where the next number goes; only the first lacks a leading blank, so 10, 30, 50
        // become "10 30 50".
        int len = 0;
        for (int i = 0; i < kStampDigits; ++i)
            len += std::snprintf(v + len, sizeof v - len, i ? " %i" : "%i", sc.stamp_x[i]);
        t("VideoClockXPosition", v);
        len = 0;
        for (int i = 0; i < kStampDigits; ++i)
            len += std::snprintf(v + len, sizeof v - len, i ? " %i" : "%i", sc.stamp_y[i]);
        t("VideoClockYPosition", v);
    }
    // The end of recognition lies one minute after the end of the video.
    const long end =
        (sc.hour * 3600L + sc.minute * 60L + sc.second + static_cast<long>(sc.duration_s) + 60) %
        86400;
    // The sum wraps at midnight: a start at 23:30:00 with 3600 s gives 88260, modulo 86400 is
    // 1860, written as "0 31 0".
    std::snprintf(v, sizeof v, "%li %li %li", end / 3600, end / 60 % 60, end % 60);
    t("RecognitionEndTime", v);
    t("AutoRestart", "no");
    t("QuitBehaviour", "1");
    t("WaitForDusk", "no");
    t("MaximumSolarAltitude", "-12");
    t("MinimumLunarDistance", "20");
    t("FrameBufferCount", "100");
    t("DelayTime", "0");
    t("DisplayRefreshRate", "25");
    t("InternalResolution", effective_grab_scale(sc) == 2 ? "max" : "full");
    t("MeteorElongation", "1");
    t("StartThreshold", "1.0");
    t("ConstantThreshold", "no");
    t("RecognitionThreshold", "1.2");
    t("FloorThreshold", "0.8");
    t("FlashThreshold", "5");
    t("FlashRecoveryFrameCount", "25");
    t("SaveFlashImage", "yes");
    t("SaveBackgroundRate", "0");
    t("MinimumFrameCount", "4");
    t("Beep", "no");
    t("SendSerialPing", "no");
    t("MinimumMeteorVelocity", "2.0");
    t("MaximumMeteorVelocity", "40.0");
    t("PositionAngleOffset", "0");
    t("UseInputMask", mask_path != nullptr ? "yes" : "no");
    if (mask_path != nullptr) t("InputMask", mask_path);
    t("UseOldFlatField", "no");
    t("NewFlatField", "flatfield.raw");
    t("ThresholdHistory", "threshold.txt");
    t("FlatFieldSmooth", "0");
    t("SensitivityImage", "sensitivity.bmp");
    t("TracingImage", "tracing.bmp");
    t("TimeStamp", "0");
    t("SaveSingleFrames", "no");
    t("SaveMeteorBand", "no");
    t("SaveSumImage", "yes");
    t("SaveMeteorData", "yes");
    t("SavePreFrameCount", "2");
    t("SavePostFrameCount", "2");
    t("FileNameRule", "1");
    t("BaseDirectory", base_directory);
    t("RealTimeFluxUpload", "no");
    t("ClockSync", "no");
    t("EquatorialCoordinates", "yes");
    t("ReferenceStars", reference_path);
    t("MaximumMeteorTilt", "5");
    t("MaximumMeteorShift", "5");
    t("CreatePosDatEntry", "no");
    t("ULWindowContent", "W");
    t("URWindowContent", "I");
    t("LLWindowContent", "M");
    t("LRWindowContent", "P");
    t("VideoInput", video_path);
    t("DisplayWindow", "no");
    // Must stay after all built-in settings: an override "beep" then replaces the value in the row
    // "Beep" instead of being replaced by it.
    for (int i = 0; i < sc.override_count; ++i) t(sc.overrides[i].key, sc.overrides[i].value);

    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::snprintf(error, error_size, "cannot create configuration file '%s'", path);
        return false;
    }
    std::fprintf(f, "! Configuration of the detection program for a simulated night (skysim)\n");
    // Keys are padded to 24 columns to line up the equals signs; a longer key pushes its sign to
    // the right and is not cut.
    for (int i = 0; i < table->count; ++i) {
        const Entry& e = table->rows[i];
        if (e.value[0] == '\0')
            std::fprintf(f, "%-24s =\n", e.key);
        else
            std::fprintf(f, "%-24s = %s\n", e.key, e.value);
    }
    // The error flag has to be read before fclose ends the stream. fclose flushes the remaining
    // buffer, so a full disk may show only in its result; both are checked.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::snprintf(error, error_size, "cannot write configuration file '%s'", path);
        return false;
    }
    return true;
}

} // namespace skysim
