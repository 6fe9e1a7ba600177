// Detection settings read from the reference star file along with the plate: star detection
// values, the video levels of the camera set-up and the plate centre. The detection run keeps
// them; the calibration report prints them.
#pragma once

namespace astro {

struct ReferenceSettings {
    int noise_level = -1;               // -1: not given
    float max_star_diameter_px = -1.0f; // -1: not given
    float min_star_diameter_px = -1.0f; // -1: not given
    int video_brightness = -1;
    int video_contrast = -1;
    float centre_x_px = 0.0f; // CenterOfPlate
    float centre_y_px = 0.0f;
};

} // namespace astro
