// The catalog stars in the camera's field: listed for star tracking, or marked on the display
// overlay. The catalog and the sky map are loaded and built once, at the first call; afterwards
// the sky's rotation is followed by shifting each star's right ascension by the sidereal time
// elapsed since the map was built.
#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/sky_map.h"
#include "common/astro/star_catalog.h"
#include "common/core/civil_time.h"
#include "common/core/grey_view.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace astro {

inline constexpr int kFieldStarCapacity = 999;

struct FieldStar {
    float magnitude = 0;
    float b_v = 0;
    float ra_hours = 0; // referred to the map instant, [0, 24)
    float dec_deg = 0;
    float x = 0; // the found pixel: column
    float y = 0; // and row
};

struct FieldStarList {
    int count = 0;
    FieldStar rows[kFieldStarCapacity];
};

// What one call looks at: the vertical field of view F in whole degrees, an optional image-sized
// byte mask (a star whose pixel is 0 is skipped), the limiting magnitude and the time of the frame
// being processed.
struct FieldStarQuery {
    int field_deg = 0;
    const std::uint8_t* mask = nullptr;
    float limit_mag = 0;
    int hour = 0;
    int minute = 0;
    float seconds = 0;
};

// Draws the star mark: a diamond ring of the given size and value 255 centred on (column, row).
using StarRingDrawer = std::function<void(int column, int row, int size)>;

// Lists the catalog stars in the field, brightest first: each star whose separation from the
// centre pixel is below F degrees, whose nearest pixel is within 2 F / H degrees and not masked.
// Stops at the first star fainter than the limit once more than 9 stars are listed. At most 999
// rows; further stars overwrite the last row.
void list_field_stars(const LoadedCatalog& catalog, const SkyMap& map, const FieldStarQuery& query,
                      FieldStarList& list);

// Clears `draw` and marks the catalog stars in the field with rings of size
// floor(limit - magnitude + 2), at pixels where `marking_mask` (image-sized, may be null) is not
// 0. The same selection as list_field_stars, except that `count` (the caller's) takes the place of
// the number listed in the stop rule: with a count above 9 drawing stops at the first star
// fainter than the limit.
void draw_field_stars(const LoadedCatalog& catalog, const SkyMap& map,
                      const std::uint8_t* marking_mask, const FieldStarQuery& query, int count,
                      const core::GreyView& draw, const StarRingDrawer& ring);

// The state behind field_stars(): loaded once, at the first call, or unavailable for the rest of
// the run when the catalog could not be read or memory was short.
struct FieldStarService {
    enum class State { kNotLoaded, kReady, kUnavailable };
    State state = State::kNotLoaded;
    std::unique_ptr<LoadedCatalog> catalog;
    SkyMap map;
    // The draw buffer's content at the first call (all 255 when that call had no draw buffer).
    std::vector<std::uint8_t> marking_mask;
};

// Where the first call gets the catalog and the map from.
struct FieldStarSource {
    const char* catalog_path = kCatalogFileName;
    int width = 0;
    int height = 0;
    PixelToSky pixel_to_sky;
};

// The field star service in its two modes. List mode (`draw` null): fills `list` and sets `count`
// to the number of rows. Draw mode: clears `draw` and draws the rings (`count` is read only). The
// first call loads the catalog, copies the draw buffer (if given) as the marking mask and builds
// the sky map at the query's time; if that fails the draw buffer is cleared, the message (if any)
// is left in `message` and this and every later call return without output, the count left as it
// is. Returns false when the service is unavailable.
bool field_stars(FieldStarService& service, const FieldStarSource& source,
                 const core::GreyView* draw, const FieldStarQuery& query, int& count,
                 FieldStarList* list, const StarRingDrawer& ring, char* message,
                 std::size_t message_size);

// What the detection run keeps for the plate entry from call to call: the service (loaded at the
// first call), the vertical field of view F in whole degrees (the plate computation's frame
// size), the image size, the catalog's path and, when the service could not be loaded, why.
struct FieldStarContext {
    FieldStarService service;
    int field_deg = 0;
    int width = 0;
    int height = 0;
    const char* catalog_path = kCatalogFileName;
    char message[260] = "";
};

// The field star entry of the run, on the plate: field_stars above with the sky map built from
// pixel_to_sky of `plate` in the operation mode of `mapping` at `instant` (first call), the time
// of day of `instant` for the sky's rotation, the mask (image-sized, may be null) and
// the limiting magnitude `limit_mag`. List mode (`draw` null): fills `list` and sets `count`.
// Draw mode: clears `draw` and draws a diamond ring (draw_diamond) of value 255 and size
// floor(limit - magnitude + 2) on each star's pixel where the marking mask allows; `count` is
// read only. Returns false, without output and with the count unchanged, when the catalog could
// not be loaded (the first such call clears the draw buffer and leaves the reason in
// `context.message`).
bool field_stars(const Plate& plate, MappingState& mapping, const core::CivilTime& instant,
                 FieldStarContext& context, const core::GreyView* draw, const std::uint8_t* mask,
                 float limit_mag, int& count, FieldStarList* list);

} // namespace astro
