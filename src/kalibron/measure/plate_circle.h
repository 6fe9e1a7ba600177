// The plate circle of the measuring tool: the usable circle of the image, centre and radius in
// pixels, with the squared radius kept for the inside test.
#pragma once

namespace kalibron::measure {

struct PlateCircle {
    float x_px = 0.0f;
    float y_px = 0.0f;
    float radius_px = 0.0f;
    float radius2_px2 = 0.0f; // radius_px squared
};

// True when the pixel (px, py) lies strictly inside the circle: (cx - px)^2 + (cy - py)^2 < R^2.
inline bool inside_plate_circle(const PlateCircle& circle, int px, int py) {
    const float dx = circle.x_px - static_cast<float>(px);
    const float dy = circle.y_px - static_cast<float>(py);
    return dx * dx + dy * dy < circle.radius2_px2;
}

} // namespace kalibron::measure
