// Renders the frames of a scenario at grab size: sky background with gradient and vignetting,
// the star field of the catalog drifting with the sidereal rate, meteors, flashes, hot pixels,
// read, shot and scintillation noise, intensifier sparkles, frozen stretches and the burnt-in
// time stamp. Frame n is a pure function of the scenario, the catalog, the seed and n.
#pragma once

#include "skysim/prng.h"
#include "skysim/scenario.h"
#include "skysim/sky_geometry.h"
#include "skysim/star_catalog.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace skysim {

/// One meteor as seen in one frame.
struct MeteorSample {
    int meteor = 0;                ///< 0-based index into the scenario's meteors
    double x_work = 0, y_work = 0; ///< light centroid, working pixels
    double x_grab = 0, y_grab = 0; ///< the same at grab size
    double ra_hours = 0, dec_deg = 0;
    double mag = 0; ///< magnitude of a star that gives the same light in one frame
    /// Largest grey-level signal the meteor adds to a grab pixel (for a frame of a size of its
    /// own: to a pixel of the frame scaled to the grab size by area averaging).
    double peak_grey = 0;
    /// Largest mean signal of three neighbouring working pixels in a row, a column or a
    /// diagonal, the frame reduced to working size as the detection program reduces it: what a
    /// line-shaped (elongation) test sees of the meteor without noise.
    double line_grey = 0;
};

constexpr int kMaxSamplesPerFrame = 32;

/// A false-alarm source as seen in one frame.
struct NuisanceSample {
    int event = 0;                 ///< 0-based index into the scenario's false-alarm events
    double x_work = 0, y_work = 0; ///< centre of the light (the band's middle for a headlight)
    double level = 0; ///< moving lights: magnitude in the frame; others: grey levels added
};

/// What a frame shows, for the truth file.
struct FrameInfo {
    bool frozen = false; ///< a repeat of an earlier frame
    int meteor_count = 0;
    MeteorSample meteors[kMaxSamplesPerFrame];
    int flash_count = 0;
    int flashes[kMaxFlashes] = {};
    double flash_levels[kMaxFlashes] = {}; ///< grey levels added in this frame
    int nuisance_count = 0;
    NuisanceSample nuisances[kMaxSamplesPerFrame];
};

/// A star of the rendered field: catalog data and its unit vector.
struct FieldStar {
    CatalogStar star;
    Vec3 e;
    double flux = 0; ///< grey-level sum at the centre of the field (before vignetting)
};

class Renderer {
  public:
    /// Prepares the geometry, the static sky, the noise table and the star list. False with a
    /// message when the scenario cannot be rendered.
    bool init(const Scenario& sc, const std::vector<CatalogStar>& catalog, char* error,
              size_t error_size);

    /// Renders frame `n` (0-based) into `out` (grab_width x grab_height bytes).
    void render(int n, uint8_t* out, FrameInfo& info);

    int grab_width() const { return gw_; }
    int grab_height() const { return gh_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int frames() const { return frames_; }

    /// Seconds after the start at which frame n begins.
    double frame_time_s(int n) const;

    /// Rotation from the equatorial frame to the camera frame at `t_s` seconds after the start.
    Mat3 sky_to_camera(double t_s) const;

    /// Working-pixel position of a sky position at `t_s`; false behind the camera.
    bool sky_to_pixel(double t_s, double ra_hours, double dec_deg, double& x, double& y) const;

    /// Sky position seen at a working pixel at `t_s`.
    void pixel_to_sky(double t_s, double x, double y, double& ra_hours, double& dec_deg) const;

    /// Frame position (grab size without a frame size of its own) of a working-size position:
    /// the working pixel (x, y) averages grab columns 2x, 2x+1 of rows 2y and 2y+2 when the grab
    /// scale is 2, and the detection program scales a frame of another size to the grab size by
    /// area averaging, pixel centres on pixel centres.
    double to_grab_x(double x) const { return sx_ * x + ox_; }
    double to_grab_y(double y) const { return sy_ * y + oy_; }
    double to_work_x(double gx) const { return (gx - ox_) / sx_; }
    double to_work_y(double gy) const { return (gy - oy_) / sy_; }

    /// Frame pixels per working pixel, across and down.
    double scale_x() const { return sx_; }
    double scale_y() const { return sy_; }

    /// Noise-free picture at the start instant at working size, with or without the stars
    /// (no hot pixels), for measuring the reference stars: grab pixels clipped at 255 and
    /// reduced by the detection program's rule without rounding (the mean of many frames).
    void snapshot(bool with_stars, std::vector<float>& working) const;

    /// Stars of the field list (brighter than the limiting magnitude + 1).
    const std::vector<FieldStar>& field_stars() const { return stars_; }

    /// Standard deviation of the noise of the sky at the centre of the picture, grey levels.
    double sky_noise() const { return sky_sigma_; }
    /// The same for a working pixel, the mean of scale_x() x scale_y() independent frame pixels.
    double working_noise() const { return sky_sigma_ / std::sqrt(sx_ * sy_); }

    /// Flux (grey-level sum) of a magnitude at the centre of the field.
    double flux_of_mag(double mag) const;
    /// The factor on the stars' light at time t_s (1 outside every dim stretch).
    double star_light_factor(double t_s) const;

    /// Altitude and azimuth of the optical axis (degrees).
    double axis_alt_deg() const { return alt0_deg_; }
    double axis_az_deg() const { return az0_deg_; }

    /// Number of frames between two renderings of the drifting star field.
    int star_interval() const { return star_interval_; }

    /// Grab-size positions (x, y) of the hot pixels.
    const std::vector<std::pair<int, int>>& hot_pixels() const { return hot_list_; }

    /// Reduces a frame to working size by the detection program's rule.
    void reduce(const uint8_t* grab, uint8_t* working) const;

    /// Value of the working pixel (x, y) of a frame (grab size or frame size) reduced by the
    /// detection program's rule, without rounding.
    template <typename Pixel> double working_value(const Pixel* frame, int x, int y) const;

  private:
    void render_stars(double t_s, float* layer) const;
    void stamp(float* buf, double gx, double gy, double flux, int& x0, int& y0, int& x1,
               int& y1) const;
    double vignette(double gx, double gy) const;
    double line_mean(int wx, int wy) const;
    /// Largest signal of the transient layer in a grab pixel, the frame scaled to the grab size
    /// by area averaging, over the grab pixels that meet the frame box [x0, x1) x [y0, y1).
    double grab_peak(int x0, int y0, int x1, int y1) const;
    void update_star_maps(double t_s, double light_factor);
    void render_fresh(int n, uint8_t* out, FrameInfo& info);
    void add_glare();
    void twinkle_stars(Prng& rng, uint8_t* out) const;
    void render_nuisances(int n, FrameInfo& info, int& bx0, int& by0, int& bx1, int& by1);
    void moving_light(const NuisanceEvent& e, double t0, double dt, NuisanceSample& sample,
                      int& bx0, int& by0, int& bx1, int& by1);
    void blob(double gx, double gy, double radius_grab, double level, int& x0, int& y0, int& x1,
              int& y1);
    void cloud(const NuisanceEvent& e, double t_s, NuisanceSample& sample, int& bx0, int& by0,
               int& bx1, int& by1);
    void headlight(const NuisanceEvent& e, double t0, double dt, NuisanceSample& sample);
    bool frozen_frame(int n, int& source) const;
    void meteor_position(const MeteorEvent& m, double t_s, double u, double& gx, double& gy,
                         bool& ok) const;

    Scenario sc_{};
    int w_ = 0, h_ = 0, gw_ = 0, gh_ = 0, scale_ = 1, frames_ = 0;
    double sx_ = 1, sy_ = 1, ox_ = 0, oy_ = 0; ///< working to frame pixels: g = s * w + o
    int dot_px_ = 1;                           ///< side of a sparkle, frame pixels
    int rate_num_ = 25, rate_den_ = 1;
    double jd0_ = 0;
    double alt0_deg_ = 0, az0_deg_ = 0;
    CameraOptics optics_{};
    Mat3 h2c_{};
    double psf_grab_ = 1;
    double flux_lim_ = 1;
    double sky_sigma_ = 1;
    int star_interval_ = 1;
    std::vector<FieldStar> stars_;
    std::vector<float> static_; ///< background with vignetting, grab size
    std::vector<float> hot_;    ///< hot-pixel levels, grab size
    std::vector<std::pair<int, int>> hot_list_;
    std::vector<float> stars_layer_;
    struct TwinklingStar {
        double gx, gy, flux;
    };
    std::vector<TwinklingStar> twinkling_; ///< the stars that scintillate, at grab size
    std::vector<float> mean_;
    std::vector<float> sigma_;
    std::vector<float> transient_;
    std::vector<float> noise_table_;
    std::vector<uint32_t> row_offsets_;
    int stars_frame_ = -1;
    double stars_factor_ = 1; ///< the light factor the star maps were made with
    std::vector<uint8_t> frozen_cache_;
    int frozen_cache_index_ = -1;
};

} // namespace skysim
