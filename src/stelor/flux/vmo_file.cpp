/*
 * Writes the night's description as text in one formatting call, with the settings giving the
 * names and equipment and the field of view giving the numbers. The text goes into the caller's
 * buffer; nothing is written to disk here.
 */
#include "stelor/flux/vmo_file.h"

#include <cstdio>

namespace stelor::flux {

std::size_t format_vmo_file(const ZelvorSettings& s, const VmoFieldOfView& f, char* text,
                            std::size_t size) {
    // The arguments must keep the order of the conversions. Strings from s and numbers from f are
    // mixed, and two swapped strings would simply appear under the wrong keys.
    const int n = std::snprintf(
        text, size,
        "Format Stelor FLX 1.0\n"
        "ObserverFirstName %s\nObserverMiddleName %s\nObserverLastName %s\n"
        "ObserverCode %s\n"
        "ReporterFirstName %s\nReporterMiddleName %s\nReporterLastName %s\n"
        "ObservingSiteName %s\nObservingSiteCountry %s\n"
        "ObservingSiteCode %i\n"
        "ObservingSiteLongitude %.5f\nObservingSiteLatitude %.5f\n"
        "ObservingSiteAltitude %i\n"
        "CameraName %s\nCameraType %s\nCameraNominalLM %.1f\n"
        "IntensifierType %s\nLensType %s\nLensFocalLength %s\nLensFStop %s\n"
        "FieldOfViewAlt %.1f\nFieldOfViewAz %.1f\n"
        "FieldOfViewSquareDeg %.0f\nFieldOfViewSquareKm %.0f\n",
        s.observer_first_name, s.observer_middle_name, s.observer_last_name, s.observer_code,
        s.reporter_first_name, s.reporter_middle_name, s.reporter_last_name, s.observing_site_name,
        s.observing_site_country, f.site_code, f.longitude_deg, f.latitude_deg, f.altitude_m,
        s.camera_name, s.camera_type, f.nominal_limiting_mag, s.intensifier_type, s.lens_type,
        s.lens_focal_length, s.lens_f_stop, f.centre_alt_deg, f.centre_az_deg, f.field_area_deg2,
        f.collection_area_km2);
    // The length n leaves out the terminating null, so n equal to size means the last character
    // was lost. The cut text stays in the buffer, and 0 tells the caller not to use it.
    if (n < 0 || static_cast<std::size_t>(n) >= size) return 0;
    return static_cast<std::size_t>(n);
}

} // namespace stelor::flux
