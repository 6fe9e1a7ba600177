/*
 * Takes a finished track from its raw points to the decision whether it is a meteor. The image
 * motion is measured first, the fit on the sky may then replace its velocity, and the local scale
 * at the middle point adjusts the limits that is_meteor applies. A track with too few points skips
 * these steps and is turned down by is_meteor.
 */
#include "stelor/meteor/meteor_evaluation.h"

#include "stelor/meteor/meteor_acceptance.h"
#include "stelor/meteor/meteor_direction.h"

namespace stelor::meteor {

TrackEvaluation evaluate_track(const TrackPoints& points, const EvaluationSettings& settings,
                               const TrailOutputs& outputs) {
    TrackEvaluation e;
    // Points beyond max_track_points are ignored.
    const int n = points.n < max_track_points ? points.n : max_track_points;
    const bool enough = n >= settings.minimum_frame_count;
    if (enough && n > 1) {
        const ImageMotion m =
            measure_image_motion(n, points.x, points.y, points.seconds, settings.width,
                                 settings.height, settings.field_height_deg);
        e.direction_deg = m.direction_deg;
        e.velocity_deg_per_s = m.velocity_deg_per_s;
        if (settings.sky_coordinates && points.ra_hours != nullptr && points.dec_deg != nullptr) {
            TrailPoints sky{n, points.seconds, points.ra_hours, points.dec_deg};
            // With the default 60 degrees over 288 pixels the limit is about 0.42 degrees.
            const double limit = 2.0 * settings.field_height_deg / settings.height;
            e.fit_ok = trail_fit(sky, limit, outputs.fitted_ra_hours, outputs.fitted_dec_deg,
                                 outputs.rejected, e.trail);
            e.fitted = true;
            // From here on the decision uses the velocity on the sky; the direction stays the one
            // measured in the image.
            e.velocity_deg_per_s = e.trail.angular_velocity_deg_per_s;
        }
    }
    if (enough && n > 0 && settings.scale_grid != nullptr && settings.scale_cells > 0) {
        const int middle = n / 2;
        e.local_scale = settings.scale_grid[scale_cell(points.x[middle], points.y[middle],
                                                       settings.width, settings.scale_cells)];
    }
    AcceptanceInputs in;
    in.points = n;
    in.minimum_frame_count = settings.minimum_frame_count;
    in.velocity_deg_per_s = e.velocity_deg_per_s;
    in.local_scale = e.local_scale;
    in.minimum_velocity_deg_per_s = settings.minimum_velocity_deg_per_s;
    in.maximum_velocity_deg_per_s = settings.maximum_velocity_deg_per_s;
    // fit_ok starts out true, so without a fit is_meteor decides alone.
    e.meteor = e.fit_ok && is_meteor(in);
    return e;
}

} // namespace stelor::meteor
