// Frame decoder of one voice stream: unpacking, parameter reconstruction, the
// handling of non-pitch frames, enhancement and synthesis.
#pragma once
#include <cstdint>

#include "frame_bits.h"
#include "spectral_params.h"
#include "synthesis.h"

namespace imbe {

enum class FrameStatus {
  Ok,       // decoded from its own bits
  Repeat,   // invalid pitch index: the previous parameters again
  Silence,  // silence code 216..219
  Mute,     // more than three non-pitch frames in a row: silence, state reset
};

class Decoder {
 public:
  static constexpr int kMaxRepeats = 3;

  Decoder() { reset(); }
  void reset();

  // Parameter stage only (no synthesis); also what decode() runs first.
  FrameStatus decodeParams(const uint16_t u[kWordsPerFrame]);
  FrameStatus decode(const uint16_t u[kWordsPerFrame], int16_t pcm[kSamplesPerFrame]);

  // The parameters of the last Ok or Repeat frame.
  const FrameParams& params() const { return last_; }

 private:
  PredictionState prediction_;
  FrameParams last_;
  bool haveLast_ = false;
  int nonPitchRun_ = 0;
  Synthesizer synth_;
};

}  // namespace imbe
