// Sine, cosine and arc tangent made of additions, multiplications and divisions only, in double
// precision: the same bits on every compiler and maths library, so that a run plays the same on
// the desktop and in the browser. The game's simulation uses these, never the library's.
#pragma once

#include <cmath>

namespace hs::det {

namespace detail {

constexpr double kHalfPi = 1.57079632679489661923;
// π/2 split in two for an exact reduction of moderate arguments (Cody and Waite).
constexpr double kHalfPiHi = 1.57079632673412561417;  // 33 bits
constexpr double kHalfPiLo = 6.07710050650619224932e-11;

// sin and cos of r, |r| <= π/4 (Taylor series to the 17th and 16th powers: under 1e-16 there).
inline double sin_kernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 355687428096000.0;  // 1/17!
    p = p * r2 - 1.0 / 1307674368000.0;
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}
inline double cos_kernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 20922789888000.0;  // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// x = k·π/2 + r; the quadrant k mod 4 and r. Large arguments are first taken modulo 2π (fmod is
// exact everywhere); the game's angles are a turn or two.
inline int reduce(double x, double& r) {
    if (std::fabs(x) > 1e6) x = std::fmod(x, 4 * kHalfPi);
    const double k = std::nearbyint(x / kHalfPi);
    r = (x - k * kHalfPiHi) - k * kHalfPiLo;
    const long long q = static_cast<long long>(k);
    return static_cast<int>(q & 3);
}

// atan of t, 0 <= t <= 1.
inline double atan_unit(double t) {
    double base = 0;
    if (t > 0.41421356237309504880) {  // tan(π/8): reduce about π/4
        base = kHalfPi / 2;
        t = (t - 1) / (t + 1);
    }
    // |t| <= tan(π/8): the series to t^47 is below 1e-18.
    const double t2 = t * t;
    double p = 0;
    for (int n = 23; n >= 1; --n) p = p * t2 + ((n & 1) ? -1.0 : 1.0) / (2 * n + 1);
    return base + (t + t * t2 * p);
}

}  // namespace detail

inline double sin(double x) {
    if (!std::isfinite(x)) return NAN;
    double r;
    switch (detail::reduce(x, r)) {
        case 0: return detail::sin_kernel(r);
        case 1: return detail::cos_kernel(r);
        case 2: return -detail::sin_kernel(r);
        default: return -detail::cos_kernel(r);
    }
}

inline double cos(double x) {
    if (!std::isfinite(x)) return NAN;
    double r;
    switch (detail::reduce(x, r)) {
        case 0: return detail::cos_kernel(r);
        case 1: return -detail::sin_kernel(r);
        case 2: return -detail::cos_kernel(r);
        default: return detail::sin_kernel(r);
    }
}

inline double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return NAN;
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0 && ay == 0) return std::signbit(x) ? (std::signbit(y) ? -M_PI : M_PI) : (std::signbit(y) ? -0.0 : 0.0);
    double a = ay <= ax ? detail::atan_unit(ay / ax) : detail::kHalfPi - detail::atan_unit(ax / ay);
    if (std::signbit(x)) a = M_PI - a;
    return std::signbit(y) ? -a : a;
}

inline float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float atan2(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }

}  // namespace hs::det
