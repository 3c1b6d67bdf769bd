/*
 * Weights the harmonics by their amplitude against a smooth envelope derived from two energy sums,
 * then rescales all of them to the original energy.
 */
#include "spectral_enhancement.h"

#include <cmath>

namespace imbe {

void enhanceSpectrum(float w0, int L, float M[kMaxHarmonics + 1]) {
  double R0 = 0.0, R1 = 0.0;
  for (int l = 1; l <= L; ++l) {
    const double m2 = static_cast<double>(M[l]) * M[l];
    R0 += m2;
    R1 += m2 * std::cos(w0 * l);
  }
  const double denom = w0 * R0 * (R0 * R0 - R1 * R1);
  if (!(R0 > 0.0) || !(denom > 0.0) || !std::isfinite(denom)) return;
  double enhancedEnergy = 0.0;
  for (int l = 1; l <= L; ++l) {
    // The lowest eighth is not weighted: for L = 16, harmonics 1 and 2 only get the final scaling.
    if (8 * l > L) {
      const double num =
          0.96 * 3.14159265358979323846 * (R0 * R0 + R1 * R1 - 2.0 * R0 * R1 * std::cos(w0 * l));
      double W = std::sqrt(static_cast<double>(M[l])) * std::pow(num / denom, 0.25);
      // The negated test also catches NaN, which becomes 0.5 because NaN > 1.2 is false.
      if (!(W >= 0.5)) W = W > 1.2 ? 1.2 : 0.5;
      if (W > 1.2) W = 1.2;
      M[l] = static_cast<float>(M[l] * W);
    }
    enhancedEnergy += static_cast<double>(M[l]) * M[l];
  }
  if (enhancedEnergy > 0.0) {
    const float scale = static_cast<float>(std::sqrt(R0 / enhancedEnergy));
    for (int l = 1; l <= L; ++l) M[l] *= scale;
  }
}

}  // namespace imbe
