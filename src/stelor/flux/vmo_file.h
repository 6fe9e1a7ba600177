// The night's description file ("VMO file") that goes into every upload archive: the observer,
// the site and the camera, one "Key value" line each.
#pragma once

#include <cstddef>

#include "stelor/flux/zelvor_settings.h"

namespace stelor::flux {

// What the VMO file tells about the site and the field of view beside the settings.
struct VmoFieldOfView {
    int site_code = 0;
    double longitude_deg = 0.0; // east positive
    double latitude_deg = 0.0;
    int altitude_m = 0;
    double nominal_limiting_mag = 0.0;
    double centre_alt_deg = 0.0; // plate centre
    double centre_az_deg = 0.0;
    double field_area_deg2 = 0.0;     // unmasked field of view
    double collection_area_km2 = 0.0; // field of view on the meteor layer at 100 km
};

// Formats the file's text ("Format Stelor FLX 1.0\n" first). Returns its length, 0 when it does
// not fit into size.
std::size_t format_vmo_file(const ZelvorSettings& s, const VmoFieldOfView& f, char* text,
                            std::size_t size);

} // namespace stelor::flux
