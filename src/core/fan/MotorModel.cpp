// SPDX-License-Identifier: GPL-3.0-or-later
#include "fan/MotorModel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "parallel/VectorClones.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brovik {

namespace {

// log10 and x^0.05 over arrays through glibc's vector math library: two,
// four or eight values per call instead of one, within a few units in the last place
// of the scalar functions (not always the same last bit). One variant serves
// the whole process, so a value never depends on how many were computed
// together or on which thread.
#if defined(__x86_64__)
extern "C" {
__m128d _ZGVbN2v_log10(__m128d);
__m128d _ZGVbN2vv_pow(__m128d, __m128d);
__attribute__((target("avx2,fma"))) __m256d _ZGVdN4v_log10(__m256d);
__attribute__((target("avx2,fma"))) __m256d _ZGVdN4vv_pow(__m256d, __m256d);
__attribute__((target("avx512f"))) __m512d _ZGVeN8v_log10(__m512d);
__attribute__((target("avx512f"))) __m512d _ZGVeN8vv_pow(__m512d, __m512d);
}

constexpr double kBeltExponent = 0.05;

template <std::size_t Lanes, typename Step>
inline void inLanes(const double* x, double* y, std::size_t n, Step step) {
    std::size_t i = 0;
    for (; i + Lanes <= n; i += Lanes) step(x + i, y + i);
    if (i == n) return;
    double in[Lanes], out[Lanes];
    std::fill(in, in + Lanes, 1.0);
    std::copy(x + i, x + n, in);
    step(in, out);
    std::copy(out, out + (n - i), y + i);
}

__attribute__((target("avx2,fma"))) void log10Avx2(const double* x, double* y, std::size_t n) {
    inLanes<4>(x, y, n, [](const double* a, double* b) __attribute__((target("avx2,fma"))) {
        _mm256_storeu_pd(b, _ZGVdN4v_log10(_mm256_loadu_pd(a)));
    });
}

__attribute__((target("avx2,fma"))) void beltPowAvx2(const double* x, double* y, std::size_t n) {
    inLanes<4>(x, y, n, [](const double* a, double* b) __attribute__((target("avx2,fma"))) {
        _mm256_storeu_pd(b, _ZGVdN4vv_pow(_mm256_loadu_pd(a), _mm256_set1_pd(kBeltExponent)));
    });
}

__attribute__((target("avx512f"))) void log10Avx512(const double* x, double* y, std::size_t n) {
    inLanes<8>(x, y, n, [](const double* a, double* b) __attribute__((target("avx512f"))) {
        _mm512_storeu_pd(b, _ZGVeN8v_log10(_mm512_loadu_pd(a)));
    });
}

__attribute__((target("avx512f"))) void beltPowAvx512(const double* x, double* y, std::size_t n) {
    inLanes<8>(x, y, n, [](const double* a, double* b) __attribute__((target("avx512f"))) {
        _mm512_storeu_pd(b, _ZGVeN8vv_pow(_mm512_loadu_pd(a), _mm512_set1_pd(kBeltExponent)));
    });
}

void log10Sse(const double* x, double* y, std::size_t n) {
    inLanes<2>(x, y, n, [](const double* a, double* b) { _mm_storeu_pd(b, _ZGVbN2v_log10(_mm_loadu_pd(a))); });
}

void beltPowSse(const double* x, double* y, std::size_t n) {
    inLanes<2>(x, y, n, [](const double* a, double* b) {
        _mm_storeu_pd(b, _ZGVbN2vv_pow(_mm_loadu_pd(a), _mm_set1_pd(kBeltExponent)));
    });
}

using ArrayFunction = void (*)(const double*, double*, std::size_t);

ArrayFunction widest(ArrayFunction avx512, ArrayFunction avx2, ArrayFunction sse) {
    if (__builtin_cpu_supports("avx512f")) return avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2;
    return sse;
}

const ArrayFunction kLog10 = widest(log10Avx512, log10Avx2, log10Sse);
const ArrayFunction kBeltPow = widest(beltPowAvx512, beltPowAvx2, beltPowSse);

// y[i] = log10(x[i])
void log10Many(const double* x, double* y, std::size_t n) { kLog10(x, y, n); }
// y[i] = x[i]^0.05
void beltPowMany(const double* x, double* y, std::size_t n) { kBeltPow(x, y, n); }
#else
void log10Many(const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = std::log10(x[i]);
}
void beltPowMany(const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = std::pow(x[i], 0.05);
}
#endif

// Columns go through in blocks of this many points.
constexpr std::size_t kBlock = 64;

// Constants of the motor and reference-fan models per unit system.
struct MotorConstants {
    double transCorrection;  // belt transmission constant
    double effCorrection;    // power unit to kW
    double hreff60;          // 60 Hz motor size limit
    double hreff50Low;       // 50 Hz small/middle motor limit
    double hreff50High;      // 50 Hz middle/large motor limit
    double q0;               // reference flow offset
    double p0;               // reference pressure offset
    double powerConstant;    // reference power divisor
};

constexpr MotorConstants kImperial{2.2, 0.7457, 250.0, 1.0, 270.0, 250.0, 0.4, 6343.0};
constexpr MotorConstants kMetric{1.64, 1.0, 185.0, 0.75, 200.0, 0.118, 100.0, 1000.0};

const MotorConstants& constantsOf(const MotorInputs& in) { return in.imperial ? kImperial : kMetric; }

using Coefficients = std::array<double, 5>;  // c4, c3, c2, c1, c0
constexpr Coefficients kSmall60{-0.003812, 0.025834, -0.072577, 0.125559, 0.850274};
constexpr Coefficients kLarge60{0, 0, 0, 0, 0.962};
constexpr Coefficients kSmall50{0, 0.076356, 0.048236, 0.210903, 0.860998};
constexpr Coefficients kMiddle50{0, 0.000773, -0.018951, 0.092984, 0.837025};
constexpr Coefficients kLarge50{0, 0, 0, 0, 0.96};
constexpr Coefficients kNone{0, 0, 0, 0, 0};

// c4 x^4 + c3 x^3 + c2 x^2 + c1 x + c0, each term the coefficient times the
// power of x (x^0 = 1 even for NaN and infinite x, so a zero coefficient
// times an infinite power stays NaN as the model intends).
inline double motorPolynomial(const Coefficients& c, double x) {
    // Powers as products: x^4 and x^3 may differ from pow() in the last bit,
    // far below what the model's coefficients carry; x^0 is 1.
    const double x2 = x * x;
    double sum = c[0] * (x2 * x2);
    sum += c[1] * (x2 * x);
    sum += c[2] * x2;
    sum += c[3] * x;
    sum += c[4];
    return sum;
}

inline const Coefficients& coefficients60(double h, const MotorConstants& k) {
    if (h < k.hreff60) return kSmall60;
    if (h >= k.hreff60) return kLarge60;
    return kNone;  // NaN meets neither condition
}

inline const Coefficients& coefficientsOf(const MotorInputs& in, double h, const MotorConstants& k) {
    if (in.supplyHz == 60) return coefficients60(h, k);
    if (in.supplyHz != 50) return kNone;
    const Coefficients* c = &kNone;
    if (h < k.hreff50Low) c = &kSmall50;
    if (h >= k.hreff50Low) c = &kMiddle50;
    if (h > k.hreff50High) c = &kLarge50;
    return *c;
}

// AMCA 208 reference fan: 60 % static, 66 % total efficiency.
inline double referenceFanEfficiency(const MotorInputs& in) { return in.totalBase ? 0.66 : 0.60; }

}  // namespace

MotorInputs MotorInputs::of(std::string_view units, std::string_view drive, std::string_view supply,
                            long long feiBase) {
    MotorInputs in;
    in.imperial = units == "Imperial";
    in.belt = drive == "V-Belt";
    in.supplyHz = supply == "60 Hz" ? 60 : supply == "50 Hz" ? 50 : 0;
    in.totalBase = feiBase == 5;
    return in;
}

double motorEfficiency(const MotorInputs& in, double power) {
    double out = 0.0;
    motorEfficiencies(in, 1, 1, &power, &out);
    return out;
}

double fanEnergyIndex(const MotorInputs& in, double flow, double staticPressure, double totalPressure, double power,
                      double motorEfficiency) {
    double out = 0.0;
    fanEnergyIndices(in, 1, 1, &flow, &staticPressure, &totalPressure, &power, &motorEfficiency, &out);
    return out;
}

// The belt's transmission efficiency 0.96 (P / (P + c))^0.05, the motor
// size P / belt efficiency and the polynomial in log10 of that size in kW,
// block by block: the arithmetic runs over whole arrays, the logarithms and
// powers through log10Many and beltPowMany.
BROVIK_VECTOR_CLONES void motorEfficiencies(const MotorInputs& in, std::size_t count, std::size_t stride,
                                           const double* power, double* out) {
    const MotorConstants& k = constantsOf(in);
    double p[kBlock], ny[kBlock], h[kBlock], x[kBlock];
    for (std::size_t b0 = 0; b0 < count; b0 += kBlock) {
        const std::size_t n = std::min(kBlock, count - b0);
        for (std::size_t i = 0; i < n; ++i) p[i] = power[(b0 + i) * stride];
        if (in.belt) {
            for (std::size_t i = 0; i < n; ++i) h[i] = p[i] / (p[i] + k.transCorrection);
            beltPowMany(h, ny, n);
            for (std::size_t i = 0; i < n; ++i) ny[i] = 0.96 * ny[i];
        } else {
            std::fill(ny, ny + n, 1.0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            h[i] = p[i] / ny[i];
            x[i] = h[i] * k.effCorrection;
        }
        log10Many(x, x, n);
        for (std::size_t i = 0; i < n; ++i)
            out[b0 + i] = ny[i] * motorPolynomial(coefficientsOf(in, h[i], k), x[i]);
    }
}

// The electrical input power of the point against that of the reference fan
// at the same duty (a belt-driven reference motor of the size the duty needs).
BROVIK_VECTOR_CLONES void fanEnergyIndices(const MotorInputs& in, std::size_t count, std::size_t stride,
                                          const double* flow,
                      const double* staticPressure, const double* totalPressure, const double* power,
                      const double* motorEfficiency, double* out) {
    const MotorConstants& k = constantsOf(in);
    const double divisor = k.powerConstant * referenceFanEfficiency(in);
    const double* pressure = in.totalBase ? totalPressure : staticPressure;
    const double p0 = k.p0 * in.densityRatio;  // exactly k.p0 at standard air
    double href[kBlock], ny[kBlock], h[kBlock], x[kBlock];
    for (std::size_t b0 = 0; b0 < count; b0 += kBlock) {
        const std::size_t n = std::min(kBlock, count - b0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = (b0 + i) * stride;
            href[i] = (flow[at] + k.q0) * (pressure[at] + p0) / divisor;
            h[i] = href[i] / (href[i] + k.transCorrection);
        }
        beltPowMany(h, ny, n);
        for (std::size_t i = 0; i < n; ++i) {
            ny[i] = 0.96 * ny[i];
            h[i] = href[i] / ny[i];
            x[i] = h[i] * k.effCorrection;
        }
        log10Many(x, x, n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = (b0 + i) * stride;
            const double fep = power[at] / motorEfficiency[at] * k.effCorrection;
            const double nydefref = motorPolynomial(coefficients60(h[i], k), x[i]);
            const double fepref = href[i] / (ny[i] * nydefref) * k.effCorrection;
            out[b0 + i] = fepref / fep;
        }
    }
}

}  // namespace brovik
