// Sine and cosine of an integer combination of angles from tables of their multiples.
#pragma once

#include <cstdlib>

namespace stelor::ephem {

// Tables of sin(k*x) and cos(k*x), k = 0..max_multiple, for each fundamental argument.
template <int Arguments, int MaxMultiple> struct MultipleTables {
    double sin_kx[Arguments][MaxMultiple + 1];
    double cos_kx[Arguments][MaxMultiple + 1];
};

// sin and cos of sum_i m[i] * x[i] from the tables (negative multiples by symmetry).
template <int Arguments, int MaxMultiple>
void combined_angle(const MultipleTables<Arguments, MaxMultiple>& t, const signed char* m,
                    double* sin_out, double* cos_out) {
    double s = 0.0, c = 1.0;
    for (int i = 0; i < Arguments; ++i) {
        int k = std::abs(m[i]);
        if (k == 0) continue;
        double si = m[i] < 0 ? -t.sin_kx[i][k] : t.sin_kx[i][k];
        double ci = t.cos_kx[i][k];
        double ns = s * ci + c * si;
        c = c * ci - s * si;
        s = ns;
    }
    *sin_out = s;
    *cos_out = c;
}

} // namespace stelor::ephem
