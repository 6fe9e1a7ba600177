// The scenario of one simulated night: camera, site, sky, noise and the list of events, read
// from a small text file (key = value lines and event lines, see docs/skysim.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace skysim {

enum class VideoStandard { Pal, Ntsc };
enum class Tracking { Fixed, Guided };
enum class LightCurve { Flat, Triangle, Early, Late, Flare };
/// Y4M; Matroska with FFV1; Matroska with lossless H.264 (libx264, quantiser 0); Matroska with
/// lossy H.264 at a set bitrate, as a camera streams it.
enum class OutputFormat { Y4m, Mkv, H264, H264Lossy };

/// A position given on the sky (right ascension hours, declination degrees) or in working pixels.
struct SkyPoint {
    bool is_pixel = false;
    double a = 0; ///< x_px or ra_hours
    double b = 0; ///< y_px or dec_deg
};

struct MeteorEvent {
    double start_s = 0;    ///< seconds after the start of the video
    double duration_s = 0; ///< seconds
    double peak_mag = 0;
    SkyPoint from;
    SkyPoint to;
    LightCurve shape = LightCurve::Triangle;
    char shower[8] = {}; ///< shower code, empty for a sporadic meteor
};

struct FlashEvent {
    double start_s = 0;
    double duration_s = 0;
    double level = 0; ///< grey levels added to every pixel of the region
    bool partial = false;
    double x0_px = 0, y0_px = 0, x1_px = 0,
           y1_px = 0; ///< region, working pixels, [x0, x1) x [y0, y1)
};

struct FrozenEvent {
    double start_s = 0;
    double duration_s = 0;
};

/// A stretch of dimmed stars (a sheet of cloud over the whole field): the stars' light is
/// multiplied by `factor`, reached from 1 over `ramp_s` after the start and back over `ramp_s`
/// before the end.
struct DimEvent {
    double start_s = 0;
    double duration_s = 0;
    double factor = 0;
    double ramp_s = 0;
};

/// The false-alarm sources of a night: lights and shadows that are no meteors.
enum class NuisanceKind {
    Aircraft,  ///< steady light with a blinking strobe, crossing in tens of seconds
    Satellite, ///< steady light, optionally flaring
    Cloud,     ///< a soft patch drifting across, dimming the stars and lit by the Moon
    Glare,     ///< a bright planet or the Moon at (or beyond) the edge, with its halo
    Bird,      ///< a dark or lit blob crossing in a few frames
    Headlight, ///< a bright band sweeping across the picture
};

struct NuisanceEvent {
    NuisanceKind kind = NuisanceKind::Aircraft;
    double start_s = 0;
    double duration_s = 1e9;                           ///< a glare lasts the whole video
    double x0_px = 0, y0_px = 0, x1_px = 0, y1_px = 0; ///< path (or place), working pixels
    double mag = 2;           ///< aircraft, satellite, glare: magnitude of the steady light
    double strobe_mag = -1;   ///< aircraft: magnitude of the strobe
    double blink_s = 1;       ///< aircraft: seconds between strobe flashes (lit for 0.1 s)
    double flare_at_s = -1;   ///< satellite: seconds after its start of the flare peak, -1 none
    double flare_mag = -2;    ///< satellite: magnitude at the flare peak
    double flare_s = 0.5;     ///< satellite: half width of the flare, seconds
    double size_px = 3;       ///< bird: radius; cloud: radius; glare: halo radius
    double level = 0;         ///< bird: grey levels (negative: dark); glare: halo at the centre;
                              ///< headlight: grey levels at the band's middle
    double opacity = 0.7;     ///< cloud: light of the stars it takes away (0..1)
    double glow = 0;          ///< cloud: grey levels of moonlight it adds at its middle
    double direction_deg = 0; ///< headlight: direction of the sweep (0 left to right, 90 down)
    double width_px = 150;    ///< headlight: half width of the band
};

struct ConfigOverride {
    char key[64] = {};
    char value[192] = {};
};

constexpr int kMaxMeteors = 512;
constexpr int kMaxFlashes = 64;
constexpr int kMaxFrozen = 16;
constexpr int kMaxDims = 16;
constexpr int kMaxOverrides = 64;
constexpr int kMaxNuisances = 512;
constexpr int kStampDigits = 14;

struct Scenario {
    VideoStandard standard = VideoStandard::Pal;
    int grab_scale = 1;
    /// Size of the video's frames when the camera's differs from the grab size (0 0: the grab
    /// size): the detection program scales them to its grab size S = 2 (768 x 576 for PAL).
    int frame_width = 0, frame_height = 0;
    double duration_s = 10;
    int year = 2020, month = 8, day = 12, hour = 0, minute = 0, second = 0; ///< start, UTC
    double latitude_deg = 50, longitude_deg = 10, height_m = 0;
    int site_code = 0;
    bool centre_is_radec = false;
    double centre_a = 90, centre_b = 0; ///< alt_deg, az_deg or ra_hours, dec_deg
    double fov_deg = 30;
    double rotation_deg = 0;
    double k1 = 0;
    Tracking tracking = Tracking::Fixed;
    double background = 30;                ///< grey level of the sky at the centre
    double gradient_x = 0, gradient_y = 0; ///< grey levels from left to right / top to bottom
    double vignetting = 0;                 ///< relative loss of light in the corners
    double read_noise = 2;                 ///< grey levels, standard deviation
    double shot_gain = 0.5;                ///< variance per grey level of signal
    double scintillation = 0;              ///< relative standard deviation of the signal
    double sparkles_per_frame = 0;         ///< intensifier sparkles (single-frame dots)
    double twinkle = 0; ///< scintillating stars: relative standard deviation of a star's light
    int hot_pixels = 0;
    double hot_pixel_level = 100; ///< grey levels added at a hot pixel (grab size)
    double limiting_mag = 6.5;
    double psf_sigma_px = 0.8; ///< working pixels
    uint64_t seed = 1;
    char catalog[512] = {};
    OutputFormat format = OutputFormat::Y4m;
    double bitrate_bps = 8e6; ///< lossy H.264: bits per second
    bool timestamp = false;
    int stamp_x[kStampDigits] = {};
    int stamp_y[kStampDigits] = {};
    double stamp_level = 230;
    MeteorEvent meteors[kMaxMeteors];
    int meteor_count = 0;
    FlashEvent flashes[kMaxFlashes];
    int flash_count = 0;
    NuisanceEvent nuisances[kMaxNuisances];
    int nuisance_count = 0;
    FrozenEvent frozen[kMaxFrozen];
    int frozen_count = 0;
    DimEvent dims[kMaxDims];
    int dim_count = 0;
    ConfigOverride overrides[kMaxOverrides];
    int override_count = 0;
};

/// Event name of a false-alarm source ("aircraft", "satellite", ...).
const char* nuisance_name(NuisanceKind kind);

/// Working width and height of a video standard (PAL 384 x 288, NTSC 320 x 240).
int working_width(VideoStandard s);
int working_height(VideoStandard s);

/// Frame rate of a video standard as a fraction (PAL 25/1, NTSC 30000/1001).
void frame_rate(VideoStandard s, int& num, int& den);

/// Grab scale the detection program works at: 2 for a frame size of its own, else `grab_scale`.
int effective_grab_scale(const Scenario& sc);

/// Number of frames the scenario renders.
int frame_count(const Scenario& sc);

/// Parses a scenario text into `sc` (which starts from the defaults). On failure returns false
/// with "line N: ..." in `error`.
bool parse_scenario(const char* text, size_t length, Scenario& sc, char* error, size_t error_size);

/// Reads and parses a scenario file.
bool load_scenario(const char* path, Scenario& sc, char* error, size_t error_size);

} // namespace skysim
