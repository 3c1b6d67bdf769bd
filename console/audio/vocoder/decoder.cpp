/*
 * Classifies each frame, then synthesises it from last_, which holds the parameters of the latest
 * frame that unpacked. The prediction state, last_ and the synthesizer carry over between frames,
 * so frames must arrive in order, each once.
 */
#include "decoder.h"

#include <cmath>

#include "spectral_enhancement.h"

namespace imbe {
namespace {
constexpr int kSilenceFirst = 216;
constexpr int kSilenceLast = 219;
}  // namespace

void Decoder::reset() {
  prediction_.reset();
  last_ = FrameParams{};
  haveLast_ = false;
  nonPitchRun_ = 0;
  synth_.reset();
}

FrameStatus Decoder::decodeParams(const uint16_t u[kWordsPerFrame]) {
  FrameIndices idx;
  if (unpackFrame(u, idx)) {
    nonPitchRun_ = 0;
    reconstructParams(idx, prediction_, last_);
    haveLast_ = true;
    return FrameStatus::Ok;
  }
  // Silence codes count towards the run too, so a long gap ends in a clean reset.
  ++nonPitchRun_;
  // With kMaxRepeats = 3, the fourth non-pitch frame in a row lands here. last_ keeps its values,
  // but clearing haveLast_ stops them from being repeated later.
  if (nonPitchRun_ > kMaxRepeats) {
    prediction_.reset();
    haveLast_ = false;
    return FrameStatus::Mute;
  }
  const int b0 = idx.b[0];
  if (b0 >= kSilenceFirst && b0 <= kSilenceLast) return FrameStatus::Silence;
  return haveLast_ ? FrameStatus::Repeat : FrameStatus::Silence;
}

FrameStatus Decoder::decode(const uint16_t u[kWordsPerFrame], int16_t pcm[kSamplesPerFrame]) {
  const FrameStatus status = decodeParams(u);
  SynthFrame frame;
  if (status == FrameStatus::Ok || status == FrameStatus::Repeat) {
    frame.w0 = last_.w0;
    frame.L = last_.L;
    for (int l = 1; l <= last_.L; ++l) {
      frame.voiced[l] = last_.voiced[l];
      frame.amplitude[l] = std::exp2(last_.log2M[l]) * kModelToSampleGain;
    }
    enhanceSpectrum(frame.w0, frame.L, frame.amplitude);
  }
  // Runs for silent frames too, because the noise tail of the previous frame is still to be played
  // out.
  synth_.synthesize(frame, pcm);
  return status;
}

}  // namespace imbe
