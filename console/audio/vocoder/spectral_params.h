// Model parameters of one frame and their reconstruction from the quantiser
// indices; the encoder quantises through the same state so that it predicts
// from exactly what the decoder will hold.
#pragma once
#include "frame_bits.h"

namespace imbe {

constexpr int kMaxHarmonics = 56;

struct FrameParams {
  float w0 = 0.f;                       // fundamental, radians per sample
  int L = 0;                            // harmonics
  int K = 0;                            // voicing bands
  bool voiced[kMaxHarmonics + 1] = {};  // 1-based by harmonic
  float log2M[kMaxHarmonics + 1] = {};  // 1-based, before enhancement
};

// Builds the transform tables ahead of the first frame.
void prepareSpectralTables();

// The log2 amplitudes of the previous frame, which the next frame predicts from.
struct PredictionState {
  int prevL = 30;
  float prevLog2M[kMaxHarmonics + 1] = {};  // [0] stays 0
  void reset() {
    *this = PredictionState{};
    prepareSpectralTables();
  }
};

float predictionFactor(int L);

// Decodes w0, L, K, voicing and log2 amplitudes of a valid frame (idx.L != 0)
// and advances the prediction state.
void reconstructParams(const FrameIndices& idx, PredictionState& state, FrameParams& out);

// Encoder side: chooses b1..b_(L+1) for the target log2 amplitudes and voicing
// of `target` (w0/L/K from b0 already in idx), then reconstructs through the
// decoder's path so `state` and `decoded` match the decoder exactly.
void quantizeParams(const FrameParams& target, FrameIndices& idx, PredictionState& state,
                    FrameParams& decoded);

}  // namespace imbe
