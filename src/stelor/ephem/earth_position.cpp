/*
 * Sums the periodic series for the Earth and turns the result into positions of the Earth and the
 * Sun. sun_geocentric() builds on earth_heliocentric(), so the Sun is already referred to the
 * equinox of date.
 */
#include "stelor/ephem/earth_position.h"

#include <cmath>

#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/ecliptic_precession.h"

namespace stelor::ephem {

namespace {

double series_sum(const EphemerisTerms& terms, int coordinate, double tau) {
    double value = 0.0;
    double power = 1.0;
    for (int alpha = 0; alpha <= 5; ++alpha, power *= tau) {
        // The series lie six to a coordinate, one for each power of tau: coordinate 2 with alpha 3
        // is series 15.
        int e = 6 * coordinate + alpha;
        double sum = 0.0;
        for (int k = terms.first[e]; k < terms.first[e] + terms.count[e]; ++k) {
            sum += terms.a[k] * std::cos(terms.b[k] + terms.c[k] * tau);
        }
        value += power * sum;
    }
    return value;
}

} // namespace

EclipticPosition earth_heliocentric(const EphemerisTerms& terms, double t_cent) {
    double tau = t_cent / 10.0;
    EclipticAngles of_date =
        precess_ecliptic_from_j2000(series_sum(terms, 0, tau), series_sum(terms, 1, tau), t_cent);
    return {of_date.lon_rad, of_date.lat_rad, series_sum(terms, 2, tau)};
}

EclipticPosition sun_geocentric(const EphemerisTerms& terms, double t_cent) {
    EclipticPosition earth = earth_heliocentric(terms, t_cent);
    return {reduce_two_pi(earth.lon_rad + pi), -earth.lat_rad, earth.distance};
}

} // namespace stelor::ephem
