// Decoder-side sharpening of the formant structure; feeds synthesis only.
#pragma once
#include "spectral_params.h"

namespace imbe {

// amplitudes[1..L] are linear amplitudes; enhanced in place, energy kept.
void enhanceSpectrum(float w0, int L, float amplitudes[kMaxHarmonics + 1]);

}  // namespace imbe
