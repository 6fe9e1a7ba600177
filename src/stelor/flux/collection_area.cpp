/*
 * Maps the camera's field to the sky at one reference instant and sums up how much of the 100-km
 * layer it sees. start_collection_area works in two passes through a FieldMap: the first goes
 * pixel by pixel and gives the totals, the second goes cell by cell and fills the grid. Both take
 * the range to the layer from layer_distance_km. The grid keeps the reference date and its
 * sidereal time, so start_collection_area must have filled it before lst_at can give the sidereal
 * time of a later clock time.
 */
#include "stelor/flux/collection_area.h"

#include <cmath>
#include <new>

#include "common/astro/astro_constants.h"
#include "common/astro/julian_day_number.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/sphere.h"

namespace stelor::flux {

namespace {

// Seconds of 8 frames, PAL and NTSC.
constexpr double pal_eight_frames_s = 0.32;
// 8 / 29.97 = 0.26693, as 8 / 25 = 0.32 above.
constexpr double ntsc_eight_frames_s = 0.2669336;

struct Sky {
    double ra_hours = 0.0;
    double dec_deg = 0.0;
};

// Bundles what a pixel-to-sky call needs. It refers to the plate, so the plate must outlive it,
// but holds its own copy of the mapping state, which at() hands on from a non-const method.
struct FieldMap {
    const astro::Plate& plate;
    astro::MappingState state;
    core::CivilTime instant; // 0:00 UT of the reference date
    double lst_hours;
    double latitude_rad;

    Sky at(double x, double y) {
        // pixel_to_sky fills the declination first and the right ascension second, while Sky
        // starts with the right ascension; both are floats, so a mix-up would compile.
        float dec = 0.0f, ra = 0.0f;
        astro::pixel_to_sky(plate, state, instant, static_cast<float>(x), static_cast<float>(y),
                            dec, ra);
        return {ra, dec};
    }

    double zenith_rad(Sky s) const {
        const double h = (lst_hours - s.ra_hours) * astro::radians_per_hour;
        const double d = s.dec_deg * astro::radians_per_degree;
        // Without the clamp, a cosine rounded just past 1 near the zenith would make acos return
        // NaN.
        return std::acos(astro::clamp_unit(std::sin(latitude_rad) * std::sin(d) +
                                           std::cos(latitude_rad) * std::cos(d) * std::cos(h)));
    }
};

// Angle between two sky positions, radians.
double distance(Sky a, Sky b) {
    return astro::angular_distance_rad(
        a.ra_hours * astro::radians_per_hour, a.dec_deg * astro::radians_per_degree,
        b.ra_hours * astro::radians_per_hour, b.dec_deg * astro::radians_per_degree);
}

} // namespace

double layer_distance_km(double zenith_rad, double height_km, double r2) {
    // At the zenith, with r2 = R^2, the root is R + h and the result is h; at z = 60 degrees and h
    // = 100 it is about 195.6 km.
    const double c = std::cos(zenith_rad);
    return std::sqrt(r2 * c * c + 2.0 * earth_radius_km * height_km + height_km * height_km) -
           earth_radius_km * c;
}

double lst_at(const CollectionGrid& grid, int year, int month, int day, int hour, int minute) {
    // Whole days plus the fraction of the day: from a reference of 31 January, 6:00 on 1 February
    // gives 1.25.
    const double days =
        static_cast<double>(astro::julian_day_number(year, month, day)) -
        astro::julian_day_number(grid.reference_year, grid.reference_month, grid.reference_day) +
        (hour + minute / 60.0) / 24.0;
    double lst = grid.reference_lst_hours + astro::sidereal_hours_elapsed(days);
    lst = std::fmod(lst, 24.0);
    // fmod keeps the sign of its argument, so an instant before the reference can leave -1.5,
    // which becomes 22.5.
    if (lst < 0.0) lst += 24.0;
    return lst;
}

CollectionStatus start_collection_area(astro::Plate& plate, const astro::MappingState& mapping,
                                       int year, int month, int day, const CollectionInput& input,
                                       CollectionGrid& grid, CollectionTotals& totals) {
    const int w = input.width, h = input.height;
    grid.cells_x = w / 4;
    grid.cells_y = h / 4;
    const int n = grid.cells_x * grid.cells_y;
    // At least one element is allocated, so a picture smaller than a cell still gets valid
    // pointers.
    grid.cells.reset(new (std::nothrow) CollectionCell[n > 0 ? n : 1]);
    grid.distance_factor.reset(new (std::nothrow) float[n > 0 ? n : 1]);
    if (!grid.cells || !grid.distance_factor) {
        // Zero cell counts keep loops over the grid away from the missing tables.
        grid.cells_x = grid.cells_y = 0;
        return CollectionStatus::no_memory;
    }
    grid.reference_year = year;
    grid.reference_month = month;
    grid.reference_day = day;
    grid.latitude_deg = plate.latitude_deg;
    grid.longitude_deg = plate.longitude_deg;
    // This call takes the day first, unlike the year-first calls around it.
    grid.reference_lst_hours = astro::local_sidereal_time_0h(day, month, year, plate.longitude_deg);

    FieldMap map{plate, mapping, core::CivilTime{year, month, day, 0, 0, 0.0f},
                 grid.reference_lst_hours, plate.latitude_deg * astro::radians_per_degree};

    const double layer = reference_layer_km;
    const double shell = earth_radius_km + layer;
    const double r2 = earth_radius_km * earth_radius_km;
    totals = CollectionTotals{};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Masked pixels are skipped before the horizon test, so only an unmasked one can end
            // the run with below_horizon.
            if (input.input_mask != nullptr && input.input_mask[y * w + x] == 0) continue;
            const double dx = distance(map.at(x - 0.5, y), map.at(x + 0.5, y));
            const double dy = distance(map.at(x, y - 0.5), map.at(x, y + 0.5));
            totals.field_area_deg2 +=
                dx * dy * astro::degrees_per_radian * astro::degrees_per_radian;
            const double z = map.zenith_rad(map.at(x, y));
            // On this return the totals hold a partial sum, the cells their defaults, and the
            // plate's areas are untouched.
            if (z >= astro::pi / 2.0) return CollectionStatus::below_horizon;
            const double d = layer_distance_km(z, layer, r2);
            // The Earth's curvature makes the incidence smaller than z: at z = 60 degrees it is
            // about 58.5 degrees.
            const double incidence = z - std::asin(d * std::sin(z) / shell);
            const double omega = 2.0 * std::sin(dx / 2.0) * 2.0 * std::sin(dy / 2.0);
            const double area = omega * d * d / std::cos(incidence);
            totals.collection_area_km2 += area;
            // At D = 200 km the divisor is 3^1.505, about 5.2, so the pixel counts for roughly a
            // fifth of its area.
            totals.corrected_collection_area_km2 +=
                area / std::pow(3.0, 5.0 * std::log10(d / layer));
        }
    }

    const double eight_frames = input.ntsc ? ntsc_eight_frames_s : pal_eight_frames_s;
    // Cell counts are rounded down: at a width of 386, the last two columns enter the totals but
    // no cell.
    for (int cy = 0; cy < grid.cells_y; ++cy) {
        for (int cx = 0; cx < grid.cells_x; ++cx) {
            const int x0 = 4 * cx, y0 = 4 * cy;
            CollectionCell& cell = grid.cells[cy * grid.cells_x + cx];
            // Pixel centres lie on whole coordinates, so a cell reaches from x0 - 0.5 to x0 + 3.5
            // and its centre is at x0 + 1.5.
            const double d1 = distance(map.at(x0 - 0.5, y0 + 0.5), map.at(x0 + 3.5, y0 + 0.5));
            const double d2 = distance(map.at(x0 + 0.5, y0 - 0.5), map.at(x0 + 0.5, y0 + 3.5));
            const Sky centre = map.at(x0 + 1.5, y0 + 1.5);
            const double dec = centre.dec_deg * astro::radians_per_degree;
            cell.ra_hours = static_cast<float>(centre.ra_hours);
            cell.sin_dec = static_cast<float>(std::sin(dec));
            cell.cos_dec = static_cast<float>(std::cos(dec));
            // Each side spans 4 pixels, so the sum is the angle of 8. With sides of 0.6 degrees,
            // PAL gives 0.32 / 1.2 = 0.267 s per degree.
            const double d_deg = (d1 + d2) * astro::degrees_per_radian;
            cell.seconds_per_deg = d_deg > 0.0 ? static_cast<float>(eight_frames / d_deg) : 0.0f;
            const double z = map.zenith_rad(centre);
            float& factor = grid.distance_factor[cy * grid.cells_x + cx];
            if (z >= astro::pi / 2.0) {
                cell.zenith_rad = static_cast<float>(astro::pi / 2.0);
                cell.solid_angle_sr = 0.0f;
                factor = 1.0f;
                continue;
            }
            // Counts the unmasked pixels of the cell; with 4 of 16 open, a quarter of the solid
            // angle remains.
            int open = 16;
            if (input.input_mask != nullptr) {
                open = 0;
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        if (input.input_mask[(y0 + j) * w + x0 + i] != 0) ++open;
                    }
                }
            }
            cell.zenith_rad = static_cast<float>(z);
            cell.solid_angle_sr = static_cast<float>(2.0 * std::sin(d2 / 2.0) * 2.0 *
                                                     std::sin(d1 / 2.0) * open / 16.0);
            // 1 at the zenith, about 0.51 at z = 60 degrees.
            factor = static_cast<float>(layer / layer_distance_km(z, layer, r2));
        }
    }
    // Reached only after both passes, so a failed start leaves the plate's earlier areas in place.
    plate.field_area_deg2 = totals.field_area_deg2;
    plate.collection_area_km2 = totals.collection_area_km2;
    plate.corrected_collection_area_km2 = totals.corrected_collection_area_km2;
    return CollectionStatus::ok;
}

} // namespace stelor::flux
