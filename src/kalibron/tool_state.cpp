/*
 * Names the modes, allocates the large lists of a ToolState and refits its plate. allocate_lists
 * must have succeeded before refit_plate, which dereferences the plate and the list without a
 * test.
 */
#include "kalibron/tool_state.h"

#include <new>

#include "kalibron/measure/tool_plate_fit.h"

namespace kalibron {

const char* mode_name(Mode mode) {
    switch (mode) {
    case Mode::unguided:
        return "unguided";
    case Mode::guided:
        return "guided";
    case Mode::drifting:
        return "drifting";
    case Mode::unknown:
        break;
    }
    return "unknown";
}

// nothrow new gives null instead of throwing, so one test at the end covers the six allocations.
// After a failure those that succeeded stay owned by the state.
bool allocate_lists(ToolState& s) {
    s.list.reset(new (std::nothrow) measure::ReferenceList);
    s.catalog.reset(new (std::nothrow) measure::ToolCatalog);
    s.visible.reset(new (std::nothrow) measure::VisibleList);
    s.detected.reset(new (std::nothrow) measure::DetectedStars);
    s.detected_all.reset(new (std::nothrow) measure::DetectedStars);
    s.plate.reset(new (std::nothrow) astro::Plate);
    return s.list && s.catalog && s.visible && s.detected && s.detected_all && s.plate;
}

measure::PlateSite plate_site(const ToolState& s) {
    measure::PlateSite site;
    // With no sites loaded site_index has nothing to point at, so the default PlateSite is
    // returned.
    if (s.sites.count == 0) return site;
    const SiteRecord& r = s.sites.sites[s.site_index];
    site.longitude_deg = r.longitude_deg;
    site.latitude_deg = r.latitude_deg;
    site.altitude_m = r.altitude_m;
    site.site_code = r.site_code;
    return site;
}

bool refit_plate(ToolState& s, int count, core::MessageSink& sink) {
    measure::load_plate(*s.plate, *s.list, count, plate_site(s), s.order, s.circle);
    return measure::fit_with_errors(*s.plate, *s.list, s.circle, s.width, s.height, {}, sink,
                                    s.frame_size_deg);
}

} // namespace kalibron
