// The image measurement of a finished track: its mean direction and its velocity in the image,
// and the position angle the log reports.
#pragma once

namespace stelor::meteor {

// Direction from (x1, y1) to (x2, y2) in degrees [0, 360), counted from +x with y pointing up:
// 90 straight up (y2 > y1), 270 straight down or for two equal points.
float direction_angle(float x1, float y1, float x2, float y2);

// Mean direction and velocity of a track's points in the image.
struct ImageMotion {
    double direction_deg = 0.0;      // time-weighted mean direction, may lie outside [0, 360)
    double velocity_deg_per_s = 0.0; // field_height_deg * (pixels per second) / frame_height
};

// Measures n >= 2 points (x, y in pixels of a width x height frame, seconds increasing): over all
// pairs j < k the direction from point j to point k (positions scaled by twice the frame size
// with y pointing up, so that a frame diagonal runs at 45 degrees) is averaged weighted by the time
// between them, and the summed pixel distance is divided by the summed time. An angle below 90 or
// above 270 of the first pair fixes the side of 0/360 to which the other pairs' angles are brought.
// Points without elapsed time give velocity 0.
ImageMotion measure_image_motion(int n, const float* x, const float* y, const float* seconds,
                                 int width, int height, double field_height_deg);

// The reported direction: direction_deg + offset_deg brought into [0, 360).
double position_angle(double direction_deg, double offset_deg);

// Normalised image coordinates of the texts: X = x/(width - 1), Y = 1 - y/(height - 1).
double normalised_x(double x, int width);
double normalised_y(double y, int height);

} // namespace stelor::meteor
