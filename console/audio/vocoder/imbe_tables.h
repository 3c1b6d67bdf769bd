// Quantiser and bit-layout tables of the full-rate frame; the data is generated
// at build time from imbe-tables.json (see tools/gen_imbe_tables.py).
#pragma once
#include <cstdint>

namespace imbe::tables {

constexpr int kMinL = 9;
constexpr int kMaxL = 56;
constexpr int kNumL = kMaxL - kMinL + 1;
constexpr int kFrameBits = 88;
constexpr int kMaxHoc = kMaxL - 6;

struct PitchEntry {
  float w0;  // radians per sample
  uint8_t L;
  uint8_t K;
};

// One bit of the frame in transmission order: bit `bit` of index b_`param`.
struct BitSource {
  uint8_t param;
  uint8_t bit;
};

struct PerL {
  uint8_t K;
  float rho;            // prediction factor
  uint8_t J[6];         // block lengths
  uint8_t gainBits[5];  // b3..b7
  float gainStep[5];
  uint8_t hocBlock[kMaxHoc];  // for b8..b_(L+1)
  uint8_t hocK[kMaxHoc];
  uint8_t hocBits[kMaxHoc];
  float hocStep[kMaxHoc];
  BitSource bitOrder[kFrameBits];
};

extern const float kGainLevels[64];
extern const float kUniformStepByBits[11];  // indexed by bit count, [0] unused
extern const float kHocStdDev[11];          // indexed by k, [0..1] unused
extern const float kGainStdDev[7];          // indexed by m, [0..1] unused
extern const PitchEntry kPitch[208];
extern const PerL kPerL[kNumL];

inline const PerL& perL(int L) { return kPerL[L - kMinL]; }

}  // namespace imbe::tables
