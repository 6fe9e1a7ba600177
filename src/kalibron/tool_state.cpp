#include "kalibron/tool_state.h"

#include <new>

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

bool allocate_lists(ToolState& s) {
    s.refs.reset(new (std::nothrow) RefStarRecord[max_reference_records]);
    s.errors_arcmin.reset(new (std::nothrow) float[max_reference_records]());
    s.catalog.reset(new (std::nothrow) astro::LoadedCatalog);
    s.directions.reset(new (std::nothrow) float[4 * max_catalog_stars]());
    s.visible.reset(new (std::nothrow) VisibleStar[max_catalog_stars]);
    s.plate.reset(new (std::nothrow) astro::Plate);
    return s.refs && s.errors_arcmin && s.catalog && s.directions && s.visible && s.plate;
}

} // namespace kalibron
