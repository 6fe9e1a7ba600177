/*
 * Evaluates a tenth-degree polynomial from the inside out and converts arcseconds to radians; t =
 * 0 leaves 84381.448 arcseconds, about 23.44 degrees.
 */
#include "common/astro/mean_obliquity.h"

#include "common/astro/astro_constants.h"

namespace astro {

double mean_obliquity(double t) {
    // The high powers grow quickly once u leaves -1..1, that is, beyond 10000 years.
    const double u = t / 100.0;
    const double arcsec =
        84381.448 +
        u * (-4680.93 +
             u * (-1.55 +
                  u * (1999.25 +
                       u * (-51.38 +
                            u * (-249.67 +
                                 u * (-39.05 +
                                      u * (7.12 + u * (27.87 + u * (5.79 + u * 2.45)))))))));
    return arcsec * radians_per_degree / 3600.0;
}

} // namespace astro
