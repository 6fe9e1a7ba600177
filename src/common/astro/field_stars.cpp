/*
 * Selects catalog stars that fall in the camera's field and either lists them or marks them on an
 * overlay. The first call loads the catalog, saves the marking mask and builds the sky map; later
 * calls reuse all three from the service. Both modes share one selection walk that shifts each
 * star back to the map's instant, finds its nearest pixel and passes it to a mode-specific
 * callback. A failed load is remembered in the service state and not retried.
 */
#include "common/astro/field_stars.h"

#include "common/astro/angular_separation.h"
#include "common/astro/astro_constants.h"
#include "common/astro/pixel_to_sky.h"
#include "common/platform/overlay_drawing.h"

#include <cmath>
#include <cstring>
#include <new>

namespace astro {

namespace {

// Right ascension brought into [0, 24). Frames more than a sidereal day after the map was built
// shift it by more than 24 hours, so one addition is not always enough.
float wrap_hours(double ra_hours) {
    // fmod keeps the sign of its argument, so -49 gives -1 and then 23.
    double h = std::fmod(ra_hours, 24.0);
    if (h < 0) h += 24.0;
    const float f = static_cast<float>(h);
    // A tiny negative value plus 24 can round to 24.0, which lies outside the range, so it becomes
    // 0.
    return f < 24.0f ? f : 0.0f;
}

void clear_view(const core::GreyView& view) {
    if (view.pixels == nullptr) return;
    for (int y = 0; y < view.height; ++y) std::memset(view.row(y), 0, view.width);
}

// One catalog star that passed the selection, with its found pixel.
struct Selected {
    // Points into the loaded catalog, so it is valid only while that catalog lives.
    const CatalogRecord* record;
    float ra_hours;
    NearestPixel pixel;
};

// Walks the catalog in file order and hands every selected star to `take`; `found` is the number
// that the stop rule compares with 9 (re-read after every star).
template <typename Take>
void select_field_stars(const LoadedCatalog& catalog, const SkyMap& map,
                        const FieldStarQuery& query, const int& found, Take take) {
    if (map.width <= 0 || map.height <= 0) return;
    const double dt =
        sidereal_hours_since_map(map.instant, query.hour, query.minute, query.seconds);
    const int cx = map.width / 2;
    const int cy = map.height / 2;
    const std::size_t centre = static_cast<std::size_t>(cy) * map.width + cx;
    const float field_rad = static_cast<float>(query.field_deg * radians_per_degree);
    // Twice the average height of one pixel in degrees: a field of 90 over 480 rows gives 0.375. A
    // star further than this from its nearest pixel is not on the image.
    const float max_distance_deg = 2.0f * static_cast<float>(query.field_deg) / map.height;

    for (int i = 0; i < catalog.count; ++i) {
        const CatalogRecord& record = catalog.records[i];
        // Ending the walk here, instead of skipping the star, relies on the catalog running from
        // bright to faint. With a limit of 3 and ten stars found, a star of 3.1 ends it; with nine
        // found the walk goes on past the limit.
        if (record.magnitude > query.limit_mag && found > 9) break;
        // The map is fixed at its own instant, so the star is moved by the elapsed sidereal time
        // instead. The result may be negative here, which sine and cosine accept; it is wrapped
        // only when handed on.
        const double ra_hours = record.ra_hours - dt;
        const float ra_rad = static_cast<float>(ra_hours * radians_per_hour);
        SkyTarget target;
        target.sin_ra = std::sin(ra_rad);
        target.cos_ra = std::cos(ra_rad);
        target.sin_dec = catalog.sin_dec[i];
        target.cos_dec = catalog.cos_dec[i];
        const float separation = angular_separation(
            target.cos_ra, target.sin_ra, target.sin_dec, target.cos_dec, map.cos_ra[centre],
            map.sin_ra[centre], map.sin_dec[centre], map.cos_dec[centre]);
        // Both sides are in radians. Stars outside the field are dropped before the pixel lookup,
        // so that work is done only for candidates.
        if (separation >= field_rad) continue;
        const NearestPixel pixel = find_nearest_pixel(map, target);
        const std::size_t at = static_cast<std::size_t>(pixel.row) * map.width + pixel.column;
        // The mask is indexed with the map's width, so it must have the same dimensions as the
        // map.
        if (query.mask != nullptr && query.mask[at] == 0) continue;
        // Written as a negated "less than" so that a distance that is not a number also rejects
        // the star.
        if (!(pixel.distance_deg < max_distance_deg)) continue;
        take(Selected{&record, wrap_hours(ra_hours), pixel});
    }
}

} // namespace

void list_field_stars(const LoadedCatalog& catalog, const SkyMap& map, const FieldStarQuery& query,
                      FieldStarList& list) {
    list.count = 0;
    // The count is passed by reference and must be reset first: the stop rule reads it as the
    // callback below increases it.
    select_field_stars(catalog, map, query, list.count, [&list](const Selected& s) {
        // Once 999 rows are filled the index stays at 998, so later stars replace the last row and
        // the count stays at 999.
        const int index = list.count < kFieldStarCapacity ? list.count : kFieldStarCapacity - 1;
        FieldStar& row = list.rows[index];
        row.magnitude = s.record->magnitude;
        row.b_v = s.record->b_v;
        row.ra_hours = s.ra_hours;
        row.dec_deg = s.record->dec_deg;
        row.x = static_cast<float>(s.pixel.column);
        row.y = static_cast<float>(s.pixel.row);
        if (list.count < kFieldStarCapacity) ++list.count;
    });
}

void draw_field_stars(const LoadedCatalog& catalog, const SkyMap& map,
                      const std::uint8_t* marking_mask, const FieldStarQuery& query, int count,
                      const core::GreyView& draw, const StarRingDrawer& ring) {
    clear_view(draw);
    // Here the count is the caller's and stays constant during the walk, so the number of rings
    // drawn does not affect the stop rule.
    select_field_stars(catalog, map, query, count, [&](const Selected& s) {
        const std::size_t at = static_cast<std::size_t>(s.pixel.row) * map.width + s.pixel.column;
        if (marking_mask != nullptr && marking_mask[at] == 0) return;
        if (ring) {
            // Brighter stars get larger rings: limit 5 and magnitude 3.2 give 3.8, so size 3.
            ring(s.pixel.column, s.pixel.row,
                 static_cast<int>(std::floor(query.limit_mag - s.record->magnitude + 2.0f)));
        }
    });
}

namespace {

// Loads the catalog, takes the marking mask and builds the map; false (service unusable) on any
// failure.
bool load_service(FieldStarService& service, const FieldStarSource& source,
                  const core::GreyView* draw, const FieldStarQuery& query, char* message,
                  std::size_t message_size) {
    if (source.width <= 0 || source.height <= 0) return false;
    const std::size_t size =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    try {
        service.catalog = std::make_unique<LoadedCatalog>();
        // Without a draw buffer at the first call nothing restricts the marks.
        service.marking_mask.assign(size, draw != nullptr && draw->pixels != nullptr ? 0 : 255);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!read_catalog_file(source.catalog_path, *service.catalog, message, message_size))
        return false;
    if (draw != nullptr && draw->pixels != nullptr) {
        // Only the area common to both images is copied. With a source 640 wide and a buffer 600
        // wide, mask columns 600 to 639 stay 0 and take no marks.
        const int w = draw->width < source.width ? draw->width : source.width;
        const int h = draw->height < source.height ? draw->height : source.height;
        for (int y = 0; y < h; ++y)
            std::memcpy(service.marking_mask.data() + static_cast<std::size_t>(y) * source.width,
                        draw->row(y), w);
    }
    return build_sky_map(source.width, source.height, source.pixel_to_sky, query.hour, query.minute,
                         query.seconds, service.map);
}

} // namespace

bool field_stars(FieldStarService& service, const FieldStarSource& source,
                 const core::GreyView* draw, const FieldStarQuery& query, int& count,
                 FieldStarList* list, const StarRingDrawer& ring, char* message,
                 std::size_t message_size) {
    if (service.state == FieldStarService::State::kNotLoaded) {
        if (load_service(service, source, draw, query, message, message_size)) {
            service.state = FieldStarService::State::kReady;
        } else {
            // Assigning a fresh service releases whatever was loaded before the failure. It also
            // resets the state to not loaded, so the unavailable state has to be set afterwards or
            // the next call would load again.
            service = FieldStarService{};
            service.state = FieldStarService::State::kUnavailable;
            if (draw != nullptr) clear_view(*draw);
            return false;
        }
    }
    if (service.state != FieldStarService::State::kReady) return false;
    if (draw != nullptr) {
        // The first successful call also reaches this point. The buffer is cleared here, which is
        // why its content had to be copied as the marking mask during loading.
        draw_field_stars(*service.catalog, service.map, service.marking_mask.data(), query, count,
                         *draw, ring);
    } else if (list != nullptr) {
        list_field_stars(*service.catalog, service.map, query, *list);
        count = list->count;
    }
    return true;
}

bool field_stars(const Plate& plate, MappingState& mapping, const core::CivilTime& instant,
                 FieldStarContext& context, const core::GreyView* draw, const std::uint8_t* mask,
                 float limit_mag, int& count, FieldStarList* list) {
    FieldStarSource source;
    source.catalog_path = context.catalog_path;
    source.width = context.width;
    source.height = context.height;
    // Captures by reference, so this function must not be used after the call returns.
    source.pixel_to_sky = [&plate, &mapping, &instant](int column, int row) {
        float dec_deg = 0, ra_hours = 0;
        pixel_to_sky(plate, mapping, instant, static_cast<float>(column), static_cast<float>(row),
                     dec_deg, ra_hours);
        // pixel_to_sky delivers declination first, while the position is built with right
        // ascension first.
        return SkyPosition{ra_hours, dec_deg};
    };
    FieldStarQuery query;
    query.field_deg = context.field_deg;
    query.mask = mask;
    query.limit_mag = limit_mag;
    query.hour = instant.hour;
    query.minute = instant.minute;
    query.seconds = instant.seconds;
    StarRingDrawer ring;
    if (draw != nullptr) {
        // The view is captured by value. In list mode the drawer stays empty, which is allowed
        // because nothing is drawn.
        ring = [view = *draw](int column, int row, int size) {
            platform::draw_diamond(view, column, row, size, 255, false);
        };
    }
    return field_stars(context.service, source, draw, query, count, list, ring, context.message,
                       sizeof context.message);
}

} // namespace astro
