// Feeds arbitrary bytes to the star catalog decoder: it must refuse or accept without touching
// memory outside the input, and everything it accepts must be in range.
#include "common/astro/star_catalog.h"

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<astro::LoadedCatalog> catalog =
        std::make_unique<astro::LoadedCatalog>();
    char message[260];
    if (astro::decode_catalog(data, size, "kalibron.tyc", *catalog, message, sizeof message)) {
        if (static_cast<std::size_t>(catalog->count) * astro::kCatalogRecordBytes != size)
            std::abort();
        for (int i = 0; i < catalog->count; ++i) {
            const astro::CatalogRecord& r = catalog->records[i];
            if (!(r.ra_hours >= 0 && r.ra_hours < 24 && std::fabs(r.dec_deg) <= 90 &&
                  std::isfinite(r.magnitude) && std::isfinite(r.b_v)))
                std::abort();
            if (!(std::fabs(catalog->sin_dec[i]) <= 1 && catalog->cos_dec[i] >= 0)) std::abort();
        }
    } else if (catalog->count != 0) {
        std::abort();
    }
    return 0;
}
