// Laying the star catalog over the image: the catalog stars brighter than the limiting magnitude
// projected onto the plate circle with the field centre, tilt and field diameter (orthographic:
// the circle's radius spans half the field diameter), and the key moves of the field centre.
#pragma once

#include "common/astro/star_catalog.h"
#include "common/core/grey_view.h"
#include "kalibron/tool_state.h"

namespace kalibron {

struct FieldView {
    double ra_hours = 0.0, dec_deg = 0.0;
    int tilt_deg = 0;
    float diameter_deg = 30.0f;
    float limiting_mag = 5.5f;
    PlateCircle circle;
    int width = 0, height = 0;
};

// Fills the catalog directions (sin a, cos a, sin d, cos d per record).
void catalog_directions(const astro::LoadedCatalog& catalog, float* directions);

// Draws a disc of radius floor(m_lim - m + 1) for every catalog star inside the field (strictly
// within half the field diameter of its centre) that lands in the image, into `window` (when it
// has pixels), and with `list` (not null) records them in it. Returns the number recorded.
// East is to the left and north up at tilt 0.
int project_catalog(const astro::LoadedCatalog& catalog, const float* directions,
                    const FieldView& view, const core::GreyView& window, VisibleStar* list);

// Step of the field moves for a field diameter: 0.02 above 40 deg, 0.01 above 20, 0.005 above
// 10, 0.002 above 5, else 0.001.
double field_step(double diameter_deg);

// Applies a move of da hours and dd degrees to the field centre: as given in equatorial mode,
// turned by the tilt in local mode.
void move_field(double& ra_hours, double& dec_deg, double da_hours, double dd_deg, int tilt_deg,
                bool equatorial);

} // namespace kalibron
