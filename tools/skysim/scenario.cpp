/*
 * Turns scenario text into a Scenario: load_scenario reads the file into memory and parse_scenario
 * walks it line by line. A line is either an event, whose first word picks a parser for its
 * name=value words, or a setting of the form key = value, handled by parse_setting. The parsers
 * write straight into the caller's Scenario, so keys that are not mentioned keep the values it
 * came with, and after a failure it holds whatever the earlier lines set. The first error stops
 * the reading, and its message goes to the caller's buffer. Rules that span several lines are
 * checked after the last line.
 */
#include "skysim/scenario.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace skysim {

// A standard other than Pal is treated as NTSC here, in working_height and in frame_rate, so a
// third standard would need its own case in all three.
int working_width(VideoStandard s) {
    return s == VideoStandard::Pal ? 384 : 320;
}
int working_height(VideoStandard s) {
    return s == VideoStandard::Pal ? 288 : 240;
}

// The rate is a fraction because NTSC's 30000/1001 (about 29.97 frames per second) has no exact
// decimal form.
void frame_rate(VideoStandard s, int& num, int& den) {
    num = s == VideoStandard::Pal ? 25 : 30000;
    den = s == VideoStandard::Pal ? 1 : 1001;
}

// A frame size of its own overrides the grab_scale setting: the scale is then 2 whatever the
// scenario says.
int effective_grab_scale(const Scenario& sc) {
    return sc.frame_width > 0 ? 2 : sc.grab_scale;
}

// Counts whole frames, dropping a part of a frame at the end: 10 s of NTSC is 299.70 frames and
// gives 299. The shortest duration parse_setting accepts, 0.04 s, still gives one frame in either
// standard.
int frame_count(const Scenario& sc) {
    int num = 0, den = 0;
    frame_rate(sc.standard, num, den);
    // The small addition keeps the last frame when rounding leaves the product a hair below a
    // whole number, where floor alone would lose it.
    return static_cast<int>(std::floor(sc.duration_s * num / den + 1e-6));
}

namespace {

// Size of the line buffer including its NUL, so the longest accepted line has 1023 bytes, a
// trailing comment counted.
constexpr size_t kLineMax = 1024;

// Carries the current line number and the caller's error buffer through the parsers, so that each
// can report where it stopped without knowing about the text around it.
struct LineReader {
    int line = 0;
    char* error;
    size_t error_size;

    bool fail(const char* what, const char* detail) {
        std::snprintf(error, error_size, "line %i: %s%s%s", line, what, detail[0] ? ": " : "",
                      detail);
        return false;
    }
};

// Works in place: trailing white space is overwritten with NULs and the result points into the
// same buffer, so it lives only as long as that buffer. Since isspace counts a carriage return,
// lines ending in CR LF parse like the others. A blank line yields an empty string.
char* trim(char* s) {
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    char* e = s + std::strlen(s);
    while (e > s && std::isspace(static_cast<unsigned char>(e[-1]))) *--e = '\0';
    return s;
}

/// Reads exactly `n` numbers separated by blanks or commas; false on anything else.
bool read_numbers(const char* text, double* out, int n) {
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        // An unmoved end pointer means there was no number. The finiteness test is needed because
        // strtod also accepts "inf" and "nan", which would otherwise get into the scenario.
        if (end == p || !std::isfinite(out[i])) return false;
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    // Anything left over, a further number included, makes the text invalid. Commas are skipped
    // only before a number, so "1,2" gives two numbers but "1,2," fails.
    return *p == '\0';
}

// Both limits are inclusive. The value is stored before the range test, so after a false result
// out may hold the rejected number and must not be used.
bool read_number(const char* text, double& out, double lo, double hi) {
    return read_numbers(text, &out, 1) && out >= lo && out <= hi;
}

// Goes through a double, so "3.0" and "3e0" count as 3 while "2.5" is refused. The range test
// comes before the cast, which therefore cannot overflow.
bool read_int(const char* text, int& out, int lo, int hi) {
    double v = 0;
    if (!read_number(text, v, lo, hi) || v != std::floor(v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool read_yes_no(const char* text, bool& out) {
    if (strcasecmp(text, "yes") == 0)
        out = true;
    else if (strcasecmp(text, "no") == 0)
        out = false;
    else
        return false;
    return true;
}

// The month must be 1 to 12, as it indexes the table. Centuries are leap years only when divisible
// by 400: February has 28 days in 1900 and 29 in 2000.
int month_length(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool read_start(const char* text, Scenario& sc) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The extra %c detects trailing text: a clean date converts six fields, while any further
    // visible character makes it seven and the line is refused.
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d %c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    // The month is tested before month_length is called, because the || chain stops at the first
    // failure and so protects the table lookup there.
    if (y < 1900 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > month_length(y, mo)) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
    sc.year = y, sc.month = mo, sc.day = d, sc.hour = h, sc.minute = mi, sc.second = s;
    return true;
}

// Reads "pixel:x,y" or "radec:hours,degrees". In an event line the two numbers need a comma, since
// a blank would already have ended the attribute. Pixel positions are not limited to the picture,
// so a path may begin or end outside it. The point is left untouched on failure.
bool read_point(const char* text, SkyPoint& p) {
    double v[2];
    if (std::strncmp(text, "pixel:", 6) == 0) {
        if (!read_numbers(text + 6, v, 2)) return false;
        p.is_pixel = true;
    } else if (std::strncmp(text, "radec:", 6) == 0) {
        if (!read_numbers(text + 6, v, 2)) return false;
        if (v[0] < 0 || v[0] >= 24 || v[1] < -90 || v[1] > 90) return false;
        p.is_pixel = false;
    } else {
        return false;
    }
    p.a = v[0];
    p.b = v[1];
    return true;
}

bool read_shape(const char* text, LightCurve& shape) {
    static const struct {
        const char* name;
        LightCurve shape;
    } names[] = {{"flat", LightCurve::Flat},
                 {"triangle", LightCurve::Triangle},
                 {"early", LightCurve::Early},
                 {"late", LightCurve::Late},
                 {"flare", LightCurve::Flare}};
    for (const auto& n : names) {
        if (strcasecmp(text, n.name) == 0) {
            shape = n.shape;
            return true;
        }
    }
    return false;
}

/// Splits "name=value" words of an event line; calls `take` for each. The line is modified.
template <class Take> bool for_each_attribute(char* rest, LineReader& r, Take take) {
    // The loop keeps its place in a local variable, as strtok_r requires, rather than in the
    // hidden state of strtok. With no words at all it succeeds, and the callers then find the
    // required attributes missing.
    char* save = nullptr;
    for (char* word = strtok_r(rest, " \t", &save); word; word = strtok_r(nullptr, " \t", &save)) {
        // Splits at the first equals sign only, so a value may itself contain one.
        char* eq = std::strchr(word, '=');
        if (!eq) return r.fail("expected name=value", word);
        *eq = '\0';
        if (!take(word, eq + 1)) {
            *eq = '=';
            // The equals sign was put back just before, so the message shows the whole word as
            // written, such as "mag=99", and not just its name.
            return r.fail("bad event attribute", word);
        }
    }
    return true;
}

// Fills a local event and appends it once all checks pass, so a bad line never leaves a
// half-filled entry; the other event parsers do the same. Whether both ends are given in the same
// kind of coordinates is checked at the end of parse_scenario.
bool parse_meteor(char* rest, Scenario& sc, LineReader& r) {
    if (sc.meteor_count >= kMaxMeteors) return r.fail("too many meteors", "");
    MeteorEvent m;
    bool has_from = false, has_to = false, has_start = false, has_dur = false, has_mag = false;
    const bool ok = for_each_attribute(rest, r, [&](const char* k, const char* v) {
        // The assignment inside the return both records that the attribute was given and passes on
        // whether it was valid. An invalid value ends the line at once; a repeated attribute
        // replaces the earlier value.
        if (std::strcmp(k, "start") == 0) return has_start = read_number(v, m.start_s, 0, 1e7);
        if (std::strcmp(k, "duration") == 0)
            return has_dur = read_number(v, m.duration_s, 1e-3, 60);
        if (std::strcmp(k, "mag") == 0) return has_mag = read_number(v, m.peak_mag, -15, 15);
        if (std::strcmp(k, "from") == 0) return has_from = read_point(v, m.from);
        if (std::strcmp(k, "to") == 0) return has_to = read_point(v, m.to);
        if (std::strcmp(k, "shape") == 0) return read_shape(v, m.shape);
        if (std::strcmp(k, "shower") == 0) {
            const size_t n = std::strlen(v);
            // A name that fills the array is refused too, because the copy below takes n + 1 bytes
            // to include the NUL.
            if (n == 0 || n >= sizeof m.shower) return false;
            std::memcpy(m.shower, v, n + 1);
            return true;
        }
        return false;
    });
    if (!ok) return false;
    if (!has_from || !has_to || !has_start || !has_dur || !has_mag)
        return r.fail("a meteor needs start, duration, mag, from and to", "");
    sc.meteors[sc.meteor_count++] = m;
    return true;
}

bool parse_flash(char* rest, Scenario& sc, LineReader& r) {
    if (sc.flash_count >= kMaxFlashes) return r.fail("too many flashes", "");
    FlashEvent f;
    bool has_start = false, has_dur = false, has_level = false;
    const bool ok = for_each_attribute(rest, r, [&](const char* k, const char* v) {
        if (std::strcmp(k, "start") == 0) return has_start = read_number(v, f.start_s, 0, 1e7);
        if (std::strcmp(k, "duration") == 0)
            return has_dur = read_number(v, f.duration_s, 1e-3, 60);
        if (std::strcmp(k, "level") == 0) return has_level = read_number(v, f.level, -255, 255);
        if (std::strcmp(k, "region") == 0) {
            double q[4];
            // The corners must be in order, x0 < x1 and y0 < y1, so an empty or reversed region is
            // an error and is not swapped into shape.
            if (!read_numbers(v, q, 4) || q[2] <= q[0] || q[3] <= q[1]) return false;
            f.partial = true;
            f.x0_px = q[0], f.y0_px = q[1], f.x1_px = q[2], f.y1_px = q[3];
            return true;
        }
        return false;
    });
    if (!ok) return false;
    if (!has_start || !has_dur || !has_level)
        return r.fail("a flash needs start, duration and level", "");
    sc.flashes[sc.flash_count++] = f;
    return true;
}

bool parse_frozen(char* rest, Scenario& sc, LineReader& r) {
    if (sc.frozen_count >= kMaxFrozen) return r.fail("too many frozen stretches", "");
    FrozenEvent f;
    bool has_start = false, has_dur = false;
    const bool ok = for_each_attribute(rest, r, [&](const char* k, const char* v) {
        if (std::strcmp(k, "start") == 0) return has_start = read_number(v, f.start_s, 0, 1e7);
        if (std::strcmp(k, "duration") == 0)
            return has_dur = read_number(v, f.duration_s, 1e-3, 3600);
        return false;
    });
    if (!ok) return false;
    if (!has_start || !has_dur) return r.fail("a frozen stretch needs start and duration", "");
    sc.frozen[sc.frozen_count++] = f;
    return true;
}

bool parse_dim(char* rest, Scenario& sc, LineReader& r) {
    if (sc.dim_count >= kMaxDims) return r.fail("too many dim stretches", "");
    DimEvent d;
    bool has_start = false, has_dur = false, has_factor = false;
    const bool ok = for_each_attribute(rest, r, [&](const char* k, const char* v) {
        if (std::strcmp(k, "start") == 0) return has_start = read_number(v, d.start_s, 0, 1e7);
        if (std::strcmp(k, "duration") == 0)
            return has_dur = read_number(v, d.duration_s, 1e-3, 1e6);
        if (std::strcmp(k, "factor") == 0) return has_factor = read_number(v, d.factor, 0, 1);
        if (std::strcmp(k, "ramp") == 0) return read_number(v, d.ramp_s, 0, 3600);
        return false;
    });
    if (!ok) return false;
    if (!has_start || !has_dur || !has_factor)
        return r.fail("a dim stretch needs start, duration and factor", "");
    // The two ramps lie within the duration and must not overlap. With a duration of 10 s a ramp
    // of 5 s is just accepted, leaving no level part, while 6 s is refused. The test waits until
    // here because the attributes may come in any order.
    if (2 * d.ramp_s > d.duration_s) return r.fail("the ramps of a dim stretch exceed it", "");
    sc.dims[sc.dim_count++] = d;
    return true;
}

// Takes only the pixel form of a point: the false-alarm events store their path in pixels and have
// no place for a sky position.
bool read_pixel(const char* text, double& x, double& y) {
    SkyPoint p;
    if (!read_point(text, p) || !p.is_pixel) return false;
    x = p.a;
    y = p.b;
    return true;
}

// Ties the word that starts an event line to its kind and to the attributes it cannot do without.
struct NuisanceName {
    const char* name;
    NuisanceKind kind;
    const char* required; ///< attributes that must be given, blank separated
};

// Used in both directions, by find_nuisance from word to kind and by nuisance_name from kind to
// word. Each required name must be spelled as in read_nuisance_attribute, or no line of that kind
// could ever be accepted.
constexpr NuisanceName kNuisanceNames[] = {
    {"aircraft", NuisanceKind::Aircraft, "start duration from to"},
    {"satellite", NuisanceKind::Satellite, "start duration from to"},
    {"cloud", NuisanceKind::Cloud, "start duration from to radius"},
    {"glare", NuisanceKind::Glare, "at"},
    {"bird", NuisanceKind::Bird, "start duration from to level"},
    {"headlight", NuisanceKind::Headlight, "start duration level"},
};

// The comparison is exact and case-sensitive. A null result tells parse_scenario that the word is
// not one of these events.
const NuisanceName* find_nuisance(const char* word) {
    for (const NuisanceName& n : kNuisanceNames)
        if (std::strcmp(word, n.name) == 0) return &n;
    return nullptr;
}

/// Reads one attribute of a false-alarm event; false when the kind has no such attribute or
/// the value is out of range.
bool read_nuisance_attribute(NuisanceEvent& e, const char* k, const char* v) {
    // The kind must already be set, as it decides which names are known and what limits apply.
    // Some fields serve several kinds: size_px holds a cloud's radius, a glare's halo radius or a
    // bird's size, and level holds a glare's halo. A new kind has to be added to these groups as
    // well as to the name table.
    const NuisanceKind kind = e.kind;
    const bool moving = kind == NuisanceKind::Aircraft || kind == NuisanceKind::Satellite ||
                        kind == NuisanceKind::Cloud || kind == NuisanceKind::Bird;
    const bool light = kind == NuisanceKind::Aircraft || kind == NuisanceKind::Satellite ||
                       kind == NuisanceKind::Glare;
    // A glare has no time span, so start and duration are refused for it as unknown attributes.
    const bool timed = kind != NuisanceKind::Glare;
    if (timed && std::strcmp(k, "start") == 0) return read_number(v, e.start_s, 0, 1e7);
    if (timed && std::strcmp(k, "duration") == 0) return read_number(v, e.duration_s, 1e-3, 1e7);
    if (moving && std::strcmp(k, "from") == 0) return read_pixel(v, e.x0_px, e.y0_px);
    if (moving && std::strcmp(k, "to") == 0) return read_pixel(v, e.x1_px, e.y1_px);
    if (kind == NuisanceKind::Glare && std::strcmp(k, "at") == 0) {
        if (!read_pixel(v, e.x0_px, e.y0_px)) return false;
        // Both ends of the path get the same position, so the event stands still for code that
        // reads either end.
        e.x1_px = e.x0_px, e.y1_px = e.y0_px;
        return true;
    }
    if (light && std::strcmp(k, "mag") == 0) return read_number(v, e.mag, -15, 15);
    if (kind == NuisanceKind::Aircraft) {
        if (std::strcmp(k, "strobe_mag") == 0) return read_number(v, e.strobe_mag, -15, 15);
        if (std::strcmp(k, "blink") == 0) return read_number(v, e.blink_s, 0.2, 60);
    }
    if (kind == NuisanceKind::Satellite) {
        if (std::strcmp(k, "flare_at") == 0) return read_number(v, e.flare_at_s, 0, 1e7);
        if (std::strcmp(k, "flare_mag") == 0) return read_number(v, e.flare_mag, -15, 15);
        if (std::strcmp(k, "flare_width") == 0) return read_number(v, e.flare_s, 0.02, 60);
    }
    if (kind == NuisanceKind::Cloud) {
        if (std::strcmp(k, "radius") == 0) return read_number(v, e.size_px, 1, 2000);
        if (std::strcmp(k, "opacity") == 0) return read_number(v, e.opacity, 0, 1);
        if (std::strcmp(k, "glow") == 0) return read_number(v, e.glow, 0, 255);
    }
    if (kind == NuisanceKind::Glare) {
        if (std::strcmp(k, "halo") == 0) return read_number(v, e.level, 0, 255);
        if (std::strcmp(k, "halo_radius") == 0) return read_number(v, e.size_px, 1, 2000);
    }
    if (kind == NuisanceKind::Bird) {
        if (std::strcmp(k, "size") == 0) return read_number(v, e.size_px, 0.5, 100);
        // Only a bird may have a negative level, that is, be darker than the sky; the headlight
        // below starts at 0.
        if (std::strcmp(k, "level") == 0) return read_number(v, e.level, -255, 255);
    }
    if (kind == NuisanceKind::Headlight) {
        if (std::strcmp(k, "level") == 0) return read_number(v, e.level, 0, 255);
        if (std::strcmp(k, "direction") == 0) return read_number(v, e.direction_deg, -360, 360);
        if (std::strcmp(k, "width") == 0) return read_number(v, e.width_px, 1, 2000);
    }
    return false;
}

bool parse_nuisance(const NuisanceName& name, char* rest, Scenario& sc, LineReader& r) {
    if (sc.nuisance_count >= kMaxNuisances) return r.fail("too many events", name.name);
    NuisanceEvent e;
    e.kind = name.kind;
    // Starting values that suit the kind are set before the attributes are read, so that anything
    // given in the line replaces them.
    if (e.kind == NuisanceKind::Glare) e.mag = -4, e.size_px = 40, e.level = 30;
    if (e.kind == NuisanceKind::Bird) e.size_px = 3;
    // Collects the accepted names with a blank on both sides of each. A satellite line with its
    // four required attributes gives " start duration from to ".
    char given[256] = " ";
    const bool ok = for_each_attribute(rest, r, [&](const char* k, const char* v) {
        if (!read_nuisance_attribute(e, k, v)) return false;
        const size_t n = std::strlen(given);
        std::snprintf(given + n, sizeof given - n, "%s ", k);
        return true;
    });
    if (!ok) return false;
    char required[64];
    // strtok_r writes into its input, so the constant list is copied first. A longer list in the
    // table must still fit this buffer, or its last names would be cut off.
    std::snprintf(required, sizeof required, "%s", name.required);
    char* save = nullptr;
    for (char* w = strtok_r(required, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
        char probe[40];
        // The blanks around the name make the search match whole words, so "at" is not found
        // inside a longer name such as "duration".
        std::snprintf(probe, sizeof probe, " %s ", w);
        if (!std::strstr(given, probe)) {
            char what[96];
            std::snprintf(what, sizeof what, "%s needs %s", name.name, name.required);
            return r.fail(what, "");
        }
    }
    sc.nuisances[sc.nuisance_count++] = e;
    return true;
}

/// Bits per second written as a number with an optional suffix k or M (8M, 4500k, 2e6),
/// 100 kbit/s to 200 Mbit/s.
bool read_bitrate(const char* text, double& out) {
    // strtod takes an exponent itself, so "2e6" needs no suffix. "4500k" becomes 4,500,000, and a
    // lower-case m means mega just like M. "50k" gives 50,000, which is below the limit.
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text) return false;
    if (*end == 'k' || *end == 'K')
        v *= 1e3, ++end;
    else if (*end == 'M' || *end == 'm')
        v *= 1e6, ++end;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (*end != '\0' || !(v >= 1e5 && v <= 2e8)) return false;
    out = v;
    return true;
}

// Needs exactly kStampDigits whole numbers from 0 to hi inclusive, one for each digit of the
// stamp. Positions before a bad one have already been stored when it returns false.
bool read_stamp_positions(const char* v, int* out, int hi) {
    double q[kStampDigits];
    if (!read_numbers(v, q, kStampDigits)) return false;
    for (int i = 0; i < kStampDigits; ++i) {
        if (q[i] < 0 || q[i] > hi || q[i] != std::floor(q[i])) return false;
        out[i] = static_cast<int>(q[i]);
    }
    return true;
}

// Each branch reads and range-checks one key, leaving the verdict in ok for the common message at
// the end. A repeated key simply replaces the earlier value, except for config lines, which are
// collected.
bool parse_setting(const char* key, const char* v, Scenario& sc, LineReader& r) {
    double q[3];
    bool ok = true;
    if (std::strncmp(key, "config.", 7) == 0) {
        if (sc.override_count >= kMaxOverrides) return r.fail("too many config lines", "");
        // Config lines are kept as text, without the "config." prefix, and neither name nor value
        // is interpreted here. Each line takes a slot of its own, even when a name repeats. The
        // slot counts only after both copies, so a refused line uses none.
        ConfigOverride& o = sc.overrides[sc.override_count];
        const size_t nk = std::strlen(key + 7), nv = std::strlen(v);
        if (nk == 0 || nk >= sizeof o.key || nv == 0 || nv >= sizeof o.value)
            return r.fail("bad config line", key);
        std::memcpy(o.key, key + 7, nk + 1);
        std::memcpy(o.value, v, nv + 1);
        ++sc.override_count;
        return true;
    }
    if (std::strcmp(key, "standard") == 0) {
        if (strcasecmp(v, "PAL") == 0)
            sc.standard = VideoStandard::Pal;
        else if (strcasecmp(v, "NTSC") == 0)
            sc.standard = VideoStandard::Ntsc;
        else
            ok = false;
    } else if (std::strcmp(key, "grab_scale") == 0) {
        ok = read_int(v, sc.grab_scale, 1, 2);
    } else if (std::strcmp(key, "frame_size") == 0) {
        // Even sizes, as the 4:2:0 chroma of H.264 needs them.
        ok = read_numbers(v, q, 2) && q[0] >= 160 && q[0] <= 3840 && q[1] >= 120 && q[1] <= 2160 &&
             q[0] == 2 * std::floor(q[0] / 2) && q[1] == 2 * std::floor(q[1] / 2);
        // The comparison with twice the floored half also refuses fractions: 641 gives 640 and
        // 640.5 gives 640, and neither equals its input.
        if (ok) sc.frame_width = static_cast<int>(q[0]), sc.frame_height = static_cast<int>(q[1]);
    } else if (std::strcmp(key, "bitrate") == 0) {
        ok = read_bitrate(v, sc.bitrate_bps);
    } else if (std::strcmp(key, "duration") == 0) {
        ok = read_number(v, sc.duration_s, 0.04, 86400);
    } else if (std::strcmp(key, "start") == 0) {
        ok = read_start(v, sc);
    } else if (std::strcmp(key, "site") == 0) {
        ok = read_numbers(v, q, 3) && q[0] >= -90 && q[0] <= 90 && q[1] > -180 && q[1] <= 180 &&
             q[2] >= 0 && q[2] <= 5000;
        if (ok) sc.latitude_deg = q[0], sc.longitude_deg = q[1], sc.height_m = q[2];
    } else if (std::strcmp(key, "site_code") == 0) {
        ok = read_int(v, sc.site_code, 0, 999999);
    } else if (std::strcmp(key, "centre_altaz") == 0) {
        ok = read_numbers(v, q, 2) && q[0] > 0 && q[0] <= 90 && q[1] >= 0 && q[1] < 360;
        // centre_altaz and centre_radec share the same two fields, and the flag says how to read
        // them: altitude and azimuth in degrees, or hours and degrees. If a scenario has both
        // keys, the later line wins.
        if (ok) sc.centre_is_radec = false, sc.centre_a = q[0], sc.centre_b = q[1];
    } else if (std::strcmp(key, "centre_radec") == 0) {
        ok = read_numbers(v, q, 2) && q[0] >= 0 && q[0] < 24 && q[1] >= -90 && q[1] <= 90;
        if (ok) sc.centre_is_radec = true, sc.centre_a = q[0], sc.centre_b = q[1];
    } else if (std::strcmp(key, "fov") == 0) {
        ok = read_number(v, sc.fov_deg, 1, 120);
    } else if (std::strcmp(key, "rotation") == 0) {
        ok = read_number(v, sc.rotation_deg, -360, 360);
    } else if (std::strcmp(key, "distortion") == 0) {
        ok = read_number(v, sc.k1, -0.5, 0.5);
    } else if (std::strcmp(key, "tracking") == 0) {
        if (strcasecmp(v, "fixed") == 0)
            sc.tracking = Tracking::Fixed;
        else if (strcasecmp(v, "guided") == 0)
            sc.tracking = Tracking::Guided;
        else
            ok = false;
    } else if (std::strcmp(key, "background") == 0) {
        ok = read_number(v, sc.background, 0, 255);
    } else if (std::strcmp(key, "gradient") == 0) {
        ok = read_numbers(v, q, 2) && std::fabs(q[0]) <= 255 && std::fabs(q[1]) <= 255;
        if (ok) sc.gradient_x = q[0], sc.gradient_y = q[1];
    } else if (std::strcmp(key, "vignetting") == 0) {
        ok = read_number(v, sc.vignetting, 0, 0.95);
    } else if (std::strcmp(key, "read_noise") == 0) {
        ok = read_number(v, sc.read_noise, 0, 100);
    } else if (std::strcmp(key, "shot_gain") == 0) {
        ok = read_number(v, sc.shot_gain, 0, 100);
    } else if (std::strcmp(key, "scintillation") == 0) {
        ok = read_number(v, sc.scintillation, 0, 2);
    } else if (std::strcmp(key, "sparkles") == 0) {
        ok = read_number(v, sc.sparkles_per_frame, 0, 1000);
    } else if (std::strcmp(key, "twinkle") == 0) {
        ok = read_number(v, sc.twinkle, 0, 2);
    } else if (std::strcmp(key, "hot_pixels") == 0) {
        ok = read_int(v, sc.hot_pixels, 0, 100000);
    } else if (std::strcmp(key, "hot_pixel_level") == 0) {
        ok = read_number(v, sc.hot_pixel_level, 0, 255);
    } else if (std::strcmp(key, "limiting_magnitude") == 0) {
        ok = read_number(v, sc.limiting_mag, -2, 16);
    } else if (std::strcmp(key, "psf_sigma") == 0) {
        ok = read_number(v, sc.psf_sigma_px, 0.3, 5);
    } else if (std::strcmp(key, "seed") == 0) {
        // Read as an integer and not through read_number, since a double would round whole numbers
        // above 2^53 and different seeds could become the same.
        char* end = nullptr;
        sc.seed = std::strtoull(v, &end, 10);
        ok = end != v && *end == '\0';
    } else if (std::strcmp(key, "catalog") == 0) {
        const size_t n = std::strlen(v);
        ok = n > 0 && n < sizeof sc.catalog;
        if (ok) std::memcpy(sc.catalog, v, n + 1);
    } else if (std::strcmp(key, "output") == 0) {
        if (strcasecmp(v, "y4m") == 0)
            sc.format = OutputFormat::Y4m;
        else if (strcasecmp(v, "mkv") == 0)
            sc.format = OutputFormat::Mkv;
        else if (strcasecmp(v, "h264") == 0)
            sc.format = OutputFormat::H264;
        else if (strcasecmp(v, "h264-lossy") == 0)
            sc.format = OutputFormat::H264Lossy;
        else
            ok = false;
    } else if (std::strcmp(key, "timestamp") == 0) {
        ok = read_yes_no(v, sc.timestamp);
    } else if (std::strcmp(key, "timestamp_x") == 0) {
        ok = read_stamp_positions(v, sc.stamp_x, 363);
    } else if (std::strcmp(key, "timestamp_y") == 0) {
        ok = read_stamp_positions(v, sc.stamp_y, 267);
    } else if (std::strcmp(key, "timestamp_level") == 0) {
        ok = read_number(v, sc.stamp_level, 0, 255);
    } else {
        return r.fail("unknown key", key);
    }
    if (!ok) return r.fail("bad value for", key);
    return true;
}

} // namespace

// The text need not end in a NUL or a newline; length alone bounds it. Each line is copied to a
// local buffer because the parsers cut it up in place. Line numbers start at 1 and include blank
// and comment lines, so they match an editor's.
bool parse_scenario(const char* text, size_t length, Scenario& sc, char* error, size_t error_size) {
    LineReader r{0, error, error_size};
    size_t pos = 0;
    char line[kLineMax];
    while (pos < length) {
        ++r.line;
        size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        const size_t n = end - pos;
        if (n >= kLineMax) return r.fail("line too long", "");
        std::memcpy(line, text + pos, n);
        line[n] = '\0';
        pos = end + 1;
        // Must come before the string functions below, which would stop at the NUL and silently
        // ignore the rest of the line.
        if (std::memchr(line, '\0', n)) return r.fail("NUL byte in line", "");
        // A comment starts at the first # anywhere in the line, so no value, file names included,
        // can contain that character.
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        char* s = trim(line);
        if (*s == '\0') continue;
        char* eq = std::strchr(s, '=');
        char* blank = s + std::strcspn(s, " \t");
        // An event has a blank before its first equals sign, as in "flash start=3". So has a
        // setting written "duration = 300", which is why the first word must also match an event
        // name before the line is treated as one.
        const bool event_line = !eq || blank < eq;
        // The first word is closed off for a moment so that find_nuisance sees it alone, then the
        // character is put back because a setting line still needs its full text.
        const char saved = *blank;
        *blank = '\0';
        const NuisanceName* nuisance = event_line ? find_nuisance(s) : nullptr;
        *blank = saved;
        // The prefix tests let a misspelt word such as "meteors" through, so that it is reported
        // as an unknown event and not as a faulty setting. A setting whose name began with one of
        // these prefixes would be caught here when written with a blank before the equals sign.
        if (event_line &&
            (std::strncmp(s, "meteor", 6) == 0 || std::strncmp(s, "flash", 5) == 0 ||
             std::strncmp(s, "frozen", 6) == 0 || std::strncmp(s, "dim", 3) == 0 || nuisance)) {
            if (*blank == '\0') return r.fail("event without attributes", s);
            *blank = '\0';
            char* rest = blank + 1;
            bool ok = false;
            if (nuisance)
                ok = parse_nuisance(*nuisance, rest, sc, r);
            else if (std::strcmp(s, "meteor") == 0)
                ok = parse_meteor(rest, sc, r);
            else if (std::strcmp(s, "flash") == 0)
                ok = parse_flash(rest, sc, r);
            else if (std::strcmp(s, "frozen") == 0)
                ok = parse_frozen(rest, sc, r);
            else if (std::strcmp(s, "dim") == 0)
                ok = parse_dim(rest, sc, r);
            else
                return r.fail("unknown event", s);
            if (!ok) return false;
            continue;
        }
        if (!eq) return r.fail("expected key = value", s);
        *eq = '\0';
        // Both halves are trimmed again to drop the blanks around the equals sign. Blanks inside
        // the value remain, which is how a setting can list several numbers separated by them.
        char* key = trim(s);
        char* value = trim(eq + 1);
        if (!parse_setting(key, value, sc, r)) return false;
    }
    // Tested after the last line because the two settings may come in either order. This message
    // and the one below carry no line number, as no single line is to blame.
    if (sc.frame_width > 0 && sc.timestamp) {
        std::snprintf(error, error_size,
                      "a burnt-in time stamp needs the grab size: no frame_size");
        return false;
    }
    // The number in the message is the meteor's place among the meteor lines, counted from 1, not
    // its line in the file.
    for (int i = 0; i < sc.meteor_count; ++i) {
        const MeteorEvent& m = sc.meteors[i];
        if (m.from.is_pixel != m.to.is_pixel) {
            std::snprintf(error, error_size, "meteor %i: from and to must both be pixel or radec",
                          i + 1);
            return false;
        }
    }
    return true;
}

// The inverse of find_nuisance. A kind without a table entry gives an empty string, never null, so
// the result can be printed directly.
const char* nuisance_name(NuisanceKind kind) {
    for (const NuisanceName& n : kNuisanceNames)
        if (n.kind == kind) return n.name;
    return "";
}

// Binary mode hands over the bytes unchanged, and trim deals with carriage returns. The buffer
// gets no closing NUL, so its length is passed along. It is freed on success and failure alike,
// which means nothing in the scenario may point into it.
bool load_scenario(const char* path, Scenario& sc, char* error, size_t error_size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(error, error_size, "cannot open scenario '%s'", path);
        return false;
    }
    constexpr size_t kMax = 1 << 20;
    char* buffer = static_cast<char*>(std::malloc(kMax));
    if (!buffer) {
        std::fclose(f);
        std::snprintf(error, error_size, "out of memory");
        return false;
    }
    const size_t n = std::fread(buffer, 1, kMax, f);
    // A full buffer cannot be told from a longer file, so a file of exactly 1,048,576 bytes is
    // refused too; one byte less is accepted.
    const bool too_long = n == kMax;
    std::fclose(f);
    bool ok = false;
    if (too_long)
        std::snprintf(error, error_size, "scenario '%s' is too long", path);
    else
        ok = parse_scenario(buffer, n, sc, error, error_size);
    std::free(buffer);
    return ok;
}

} // namespace skysim
