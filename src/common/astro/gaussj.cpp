/*
 * Solves a linear system for two right-hand sides by Gauss-Jordan elimination with full pivoting.
 * Both arguments are overwritten: on success the matrix holds its inverse and b the solutions,
 * while after a failure past the size check they may be left partly reduced. Indices run from 1,
 * so row and column 0 are unused.
 */
#include "common/astro/gaussj.h"

#include <cmath>
#include <utility>

namespace astro {

GaussjStatus gaussj(GaussjMatrix& a, int n, GaussjColumns& b) {
    if (n < 1 || n > gaussj_max_size) return GaussjStatus::zero_pivot;
    int indxc[gaussj_max_size + 1] = {};
    int indxr[gaussj_max_size + 1] = {};
    int ipiv[gaussj_max_size + 1] = {};
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        int irow = 0;
        int icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (ipiv[j] == 1) continue;
            for (int k = 1; k <= n; ++k) {
                if (ipiv[k] == 0) {
                    // The comparison accepts zero, so an all-zero remainder still picks a pivot
                    // and is rejected further down; values that are not numbers never pass.
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return GaussjStatus::pivot_twice;
                }
            }
        }
        // No pivot found: every candidate was not a number.
        if (icol == 0) return GaussjStatus::zero_pivot;
        ++ipiv[icol];
        // Rows are really swapped to bring the pivot onto the diagonal, while the implied column
        // exchange is only recorded in indxr and indxc.
        if (irow != icol) {
            for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
            for (int l = 1; l <= 2; ++l) std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0 || !std::isfinite(a[icol][icol])) return GaussjStatus::zero_pivot;
        const double pivinv = 1.0 / a[icol][icol];
        // Storing 1 before scaling builds the inverse in place: for n = 1, a = 4 and b = 8 become
        // 0.25 and 2.
        a[icol][icol] = 1.0;
        for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
        for (int l = 1; l <= 2; ++l) b[icol][l] *= pivinv;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
            for (int l = 1; l <= 2; ++l) b[ll][l] -= b[icol][l] * dum;
        }
    }
    // The recorded column exchanges are undone in reverse order to put the inverse right; b
    // already has its final order.
    for (int l = n; l >= 1; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
    // Catches overflow during elimination, which can occur even when each pivot was finite and not
    // zero.
    for (int j = 1; j <= n; ++j)
        for (int l = 1; l <= 2; ++l)
            if (!std::isfinite(b[j][l])) return GaussjStatus::zero_pivot;
    return GaussjStatus::ok;
}

const char* gaussj_message(GaussjStatus status) {
    switch (status) {
    case GaussjStatus::pivot_twice:
        return "GAUSSJ: Singular Matrix-1\n";
    case GaussjStatus::zero_pivot:
        return "GAUSSJ: Singular Matrix-2\n";
    case GaussjStatus::ok:
        break;
    }
    return "";
}

} // namespace astro
