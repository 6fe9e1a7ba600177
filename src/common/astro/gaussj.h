#pragma once

namespace astro {

constexpr int gaussj_max_size = 10;

// 1-based square matrix and two right-hand-side columns for gaussj.
using GaussjMatrix = double[gaussj_max_size + 1][gaussj_max_size + 1];
using GaussjColumns = double[gaussj_max_size + 1][3];

enum class GaussjStatus {
    ok,
    pivot_twice, // a pivot column was chosen twice ("Singular Matrix-1")
    zero_pivot,  // a zero (or not finite) pivot ("Singular Matrix-2")
};

// Solves a x = b by Gauss-Jordan elimination with full pivoting, for the n x n matrix a
// (1 <= n <= 10, 1-based rows and columns) and the two columns of b. On success a holds its
// inverse and b the two solutions. A singular matrix gives pivot_twice or zero_pivot and leaves
// a and b in an undefined state; the caller reports gaussj_message and decides what to do.
// Source: Press et al., Numerical Recipes in C, 2nd ed. (1992), sec. 2.1 (gaussj).
GaussjStatus gaussj(GaussjMatrix& a, int n, GaussjColumns& b);

// The message text of a failed elimination: "GAUSSJ: Singular Matrix-1\n" or
// "GAUSSJ: Singular Matrix-2\n"; an empty text for ok.
const char* gaussj_message(GaussjStatus status);

} // namespace astro
