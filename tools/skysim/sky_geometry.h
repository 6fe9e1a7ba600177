// Sky geometry of the simulated camera: calendar, sidereal time, the rotation from equatorial to
// horizontal coordinates and the camera's own gnomonic projection with rotation and radial
// distortion. Pixel coordinates are working-size pixels with pixel centres at integers, x to
// the right and y downwards.
#pragma once

namespace skysim {

/// A 3x3 rotation matrix, row-major.
struct Mat3 {
    double m[3][3];
};

/// A 3-vector.
struct Vec3 {
    double v[3];
};

/// Julian date of a Gregorian calendar date and a UT hour of the day (Meeus, Astronomical
/// Algorithms, 2nd ed., chapter 7). Example: 2000-01-01 12h UT gives 2451545.0.
double julian_date(int year, int month, int day, double hour_ut);

/// Greenwich mean sidereal time in hours [0, 24) for a Julian date in UT, IAU 1982 expression
/// (Meeus, Astronomical Algorithms, 2nd ed., eq. 12.4).
double gmst_hours(double jd_ut);

/// Unit vector of right ascension (hours) and declination (degrees) in the equatorial frame.
Vec3 equatorial_vector(double ra_hours, double dec_deg);

/// Right ascension in [0, 24) hours and declination in degrees of a (not necessarily unit) vector.
void vector_to_equatorial(const Vec3& e, double& ra_hours, double& dec_deg);

/// Rotation from the equatorial frame to the local horizontal frame (north, east, up) for a
/// local sidereal time (hours) and a latitude (degrees); spherical astronomy as in Meeus ch. 13
/// with the azimuth counted from north through east.
Mat3 equatorial_to_horizontal(double lst_hours, double latitude_deg);

/// Product a * b.
Mat3 multiply(const Mat3& a, const Mat3& b);

/// Product m * v and transpose(m) * v.
Vec3 apply(const Mat3& m, const Vec3& v);
Vec3 apply_transposed(const Mat3& m, const Vec3& v);

/// The camera's optics: size, scale, rotation about the optical axis and radial distortion.
struct CameraOptics {
    int width_px = 384;     ///< working width
    int height_px = 288;    ///< working height
    double focal_px = 0;    ///< focal length in working pixels (rows)
    double aspect = 1;      ///< a pixel's height over its width on the sky (1: square pixels)
    double centre_x_px = 0; ///< optical axis, working pixels
    double centre_y_px = 0;
    double rotation_rad = 0; ///< rotation of the picture about the optical axis
    double k1 = 0;           ///< radial distortion: r' = r (1 + k1 r^2), r in tangent-plane units
};

/// Optics for a vertical field of view (degrees, edge to edge of the H rows) centred in the image.
/// `aspect` is a pixel's height over its width on the sky: a picture of square camera pixels
/// squeezed to another shape has pixels that are not square (1280 x 720 in 384 x 288: 0.75).
CameraOptics make_optics(int width_px, int height_px, double fov_vertical_deg, double rotation_deg,
                         double k1, double aspect = 1);

/// Rotation from the horizontal frame (north, east, up) to the camera frame (optical axis,
/// picture right, picture up) for a camera pointing at an altitude and azimuth (degrees, azimuth
/// from north through east); with rotation 0 the picture's up points towards the zenith.
Mat3 horizontal_to_camera(double alt_deg, double az_deg);

/// Projects a direction in the camera frame to working pixels; false when it lies behind the
/// camera (gnomonic projection with radial distortion and rotation).
bool camera_to_pixel(const CameraOptics& optics, const Vec3& c, double& x_px, double& y_px);

/// Inverse of `camera_to_pixel`: the unit direction in the camera frame seen at a pixel.
Vec3 pixel_to_camera(const CameraOptics& optics, double x_px, double y_px);

/// Altitude and azimuth (degrees) of a direction in the horizontal frame.
void horizontal_angles(const Vec3& h, double& alt_deg, double& az_deg);

} // namespace skysim
