/*
 * Converts between quantiser indices and log2 amplitudes by way of a prediction residual T. T is
 * split into six blocks, each cosine-transformed, and the six block means are transformed once
 * more into the gains G. quantizeParams runs this forwards, then calls reconstructParams, which
 * runs it backwards and stores the decoded spectrum in PredictionState. That store is what the
 * next frame predicts from, so each frame must pass through reconstruction once and in order.
 */
#include "spectral_params.h"

#include <cmath>

#include "imbe_tables.h"

namespace imbe {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxBlock = 12;

// cos(pi*(k-1)*(j-0.5)/J) for J up to kMaxBlock, both 1-based.
struct CosineTables {
  float c[kMaxBlock + 1][kMaxBlock + 1][kMaxBlock + 1];
  CosineTables() {
    for (int J = 1; J <= kMaxBlock; ++J)
      for (int k = 1; k <= J; ++k)
        for (int j = 1; j <= J; ++j) c[J][k][j] = static_cast<float>(std::cos(kPi * (k - 1) * (j - 0.5) / J));
  }
};

const CosineTables& cosines() {
  static const CosineTables tables;
  return tables;
}

float dequantUniform(unsigned b, int bits, float step) {
  if (bits == 0) return 0.f;
  // Decodes to the middle of a cell: with 3 bits and step 1, b = 0..7 gives -3.5..3.5.
  return step * (static_cast<float>(b) - static_cast<float>(1u << (bits - 1)) + 0.5f);
}

uint16_t quantUniform(float x, int bits, float step) {
  if (bits == 0) return 0;
  const long maxIndex = (1L << bits) - 1;
  // floor keeps the cells equally wide on both sides of zero, where truncation would merge two:
  // with 3 bits and step 1, x = -0.3 gives b = 3, which decodes to -0.5. Values beyond the range
  // are clamped to the end cells.
  long b = static_cast<long>(std::floor(x / step)) + (1L << (bits - 1));
  if (b < 0) b = 0;
  if (b > maxIndex) b = maxIndex;
  return static_cast<uint16_t>(b);
}

// Q_l: the previous spectrum resampled onto the current harmonics; returns its mean term.
void predictFromPrevious(const PredictionState& state, int L, float Q[kMaxHarmonics + 1]) {
  // With prevL = 30 and L = 20 the ratio is 1.5, so harmonic 3 reads position 4.5, halfway between
  // old harmonics 4 and 5.
  const float ratio = static_cast<float>(state.prevL) / static_cast<float>(L);
  for (int l = 1; l <= L; ++l) {
    const float kl = ratio * static_cast<float>(l);
    const int n = static_cast<int>(kl);
    const float d = kl - static_cast<float>(n);
    // Beyond the last old harmonic its value is held, which l = L needs for n + 1. When L exceeds
    // prevL, n can be 0 and the zero entry joins the interpolation.
    auto prev = [&](int i) { return i <= state.prevL ? state.prevLog2M[i] : state.prevLog2M[state.prevL]; };
    Q[l] = (1.f - d) * prev(n) + d * prev(n + 1);
  }
}

void setVoicing(const FrameIndices& idx, int L, int K, bool voiced[kMaxHarmonics + 1]) {
  const unsigned vuv = idx.b[1];
  for (int l = 1; l <= L; ++l) {
    // Harmonics 1..3 form band 1 and 4..6 band 2; those past band K join it. Band 1 sits in the
    // highest of the K bits.
    int band = (l + 2) / 3;
    if (band > K) band = K;
    voiced[l] = ((vuv >> (K - band)) & 1u) != 0;
  }
}

}  // namespace

float predictionFactor(int L) { return tables::perL(L).rho; }

void prepareSpectralTables() { (void)cosines(); }

void reconstructParams(const FrameIndices& idx, PredictionState& state, FrameParams& out) {
  const int L = idx.L;
  const tables::PerL& t = tables::perL(L);
  const tables::PitchEntry& pitch = tables::kPitch[idx.b[0]];
  out.w0 = pitch.w0;
  out.L = L;
  out.K = t.K;
  setVoicing(idx, L, t.K, out.voiced);

  float G[7];
  G[1] = tables::kGainLevels[idx.b[2] & 63];
  for (int m = 2; m <= 6; ++m) G[m] = dequantUniform(idx.b[m + 1], t.gainBits[m - 2], t.gainStep[m - 2]);

  // Per block coefficients C(i,1..J); C(i,1) is the block mean R_i.
  const CosineTables& cs = cosines();
  float C[7][kMaxBlock + 1] = {};
  for (int i = 1; i <= 6; ++i) {
    float r = 0.f;
    // Doubling the higher terms matches the encoder's forward transform, which divides by the
    // length without weighting any term.
    for (int m = 1; m <= 6; ++m) r += (m == 1 ? 1.f : 2.f) * G[m] * cs.c[6][m][i];
    C[i][1] = r;
  }
  // Six of the L coefficients are the block means set above, which leaves L - 6 for b8..b(L+1).
  for (int h = 0; h < L - 6; ++h)
    C[t.hocBlock[h]][t.hocK[h]] = dequantUniform(idx.b[8 + h], t.hocBits[h], t.hocStep[h]);

  float T[kMaxHarmonics + 1];
  int l = 1;
  for (int i = 1; i <= 6; ++i) {
    const int J = t.J[i - 1];
    // l runs on across the blocks, so the lengths J have to add up to L for T[1..L] to be filled.
    for (int j = 1; j <= J; ++j, ++l) {
      float s = 0.f;
      for (int k = 1; k <= J; ++k) s += (k == 1 ? 1.f : 2.f) * C[i][k] * cs.c[J][k][j];
      T[l] = s;
    }
  }

  float Q[kMaxHarmonics + 1];
  predictFromPrevious(state, L, Q);
  float sumQ = 0.f;
  for (int j = 1; j <= L; ++j) sumQ += Q[j];
  const float rho = t.rho;
  // Subtracting the mean predicts only the shape of the old spectrum: if every Q is 8, the
  // prediction cancels to 0 and the level comes from the gains alone.
  const float meanTerm = rho / static_cast<float>(L) * sumQ;
  for (int j = 1; j <= L; ++j) out.log2M[j] = T[j] + rho * Q[j] - meanTerm;

  // The old spectrum may be overwritten only now that Q has been taken from it.
  state.prevL = L;
  state.prevLog2M[0] = 0.f;
  for (int j = 1; j <= L; ++j) state.prevLog2M[j] = out.log2M[j];
}

void quantizeParams(const FrameParams& target, FrameIndices& idx, PredictionState& state,
                    FrameParams& decoded) {
  const int L = idx.L;
  const tables::PerL& t = tables::perL(L);
  const int K = t.K;

  unsigned vuv = 0;
  for (int k = 1; k <= K; ++k) {
    // A band counts as voiced when most of its harmonics are.
    const int first = 3 * k - 2;
    // The last band takes all remaining harmonics: with L = 40 and K = 12 it covers 34..40.
    const int last = k == K ? L : 3 * k;
    int votes = 0, count = 0;
    for (int l = first; l <= last && l <= L; ++l, ++count) votes += target.voiced[l] ? 1 : 0;
    // A tie counts as voiced, so two of four votes are enough.
    if (count > 0 && 2 * votes >= count) vuv |= 1u << (K - k);
  }
  idx.b[1] = static_cast<uint16_t>(vuv);

  float Q[kMaxHarmonics + 1];
  predictFromPrevious(state, L, Q);
  float sumQ = 0.f;
  for (int j = 1; j <= L; ++j) sumQ += Q[j];
  const float rho = t.rho;
  const float meanTerm = rho / static_cast<float>(L) * sumQ;
  float T[kMaxHarmonics + 1];
  // Exact inverse of the sum in reconstructParams, using the same Q and mean, so that only
  // quantisation error separates the decoded amplitudes from the target.
  for (int j = 1; j <= L; ++j) T[j] = target.log2M[j] - rho * Q[j] + meanTerm;

  const CosineTables& cs = cosines();
  float C[7][kMaxBlock + 1] = {};
  int l = 1;
  for (int i = 1; i <= 6; ++i) {
    const int J = t.J[i - 1];
    for (int k = 1; k <= J; ++k) {
      float s = 0.f;
      for (int j = 1; j <= J; ++j) s += T[l + j - 1] * cs.c[J][k][j];
      C[i][k] = s / static_cast<float>(J);
    }
    l += J;
  }
  float G[7];
  for (int m = 1; m <= 6; ++m) {
    float s = 0.f;
    for (int i = 1; i <= 6; ++i) s += C[i][1] * cs.c[6][m][i];
    G[m] = s / 6.f;
  }

  int best = 0;
  float bestErr = std::fabs(G[1] - tables::kGainLevels[0]);
  for (int i = 1; i < 64; ++i) {
    const float err = std::fabs(G[1] - tables::kGainLevels[i]);
    if (err < bestErr) bestErr = err, best = i;
  }
  idx.b[2] = static_cast<uint16_t>(best);
  for (int m = 2; m <= 6; ++m) idx.b[m + 1] = quantUniform(G[m], t.gainBits[m - 2], t.gainStep[m - 2]);
  for (int h = 0; h < L - 6; ++h)
    idx.b[8 + h] = quantUniform(C[t.hocBlock[h]][t.hocK[h]], t.hocBits[h], t.hocStep[h]);
  // Reconstruction reads no further than b(L+1), so this last index has no effect on the
  // amplitudes and is sent as 0.
  idx.b[L + 2] = 0;

  // Has to come last: it reads the indices chosen above and replaces the state that Q was computed
  // from.
  reconstructParams(idx, state, decoded);
}

}  // namespace imbe
