/*
 * Binds small integer handles to heap-allocated streams and forwards each call to the stream in
 * that slot. Calls with an out-of-range or empty handle return early and leave the output buffer
 * untouched. A destroyed slot is handed out again by a later create, so a handle must not be used
 * after its destroy. The codec pass also compares pitch bits per slot, but counts into totals
 * shared by all slots.
 */
#include "imbe_module.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "imbe_stream.h"

namespace {

using imbe::ImbeStream;
using imbe::kMaxInstances;

ImbeStream* gSlots[kMaxInstances] = {};
// -1 marks a slot without an earlier codec pass. All entries are spelled out because omitted ones
// would start at 0.
int16_t gPrevPitchBits[kMaxInstances] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
uint32_t gCodecCount = 0;
uint32_t gFreqFlagCount = 0;

ImbeStream* streamOf(int32_t handle) {
  // Negative handles compare as huge unsigned values, so one test covers both ends.
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(kMaxInstances)) return nullptr;
  return gSlots[handle];
}

}  // namespace

extern "C" {

const char* imbe_version(void) { return "imbe_vocoder 1.0 (op25/gr-op25_repeater) WASM build"; }

int32_t imbe_create(void) {
  for (int32_t i = 0; i < kMaxInstances; ++i) {
    if (gSlots[i] != nullptr) continue;
    void* memory = std::malloc(sizeof(ImbeStream));
    if (memory == nullptr) std::abort();
    // Built in malloc memory, which is why destroy pairs an explicit destructor call with free
    // instead of using delete.
    gSlots[i] = new (memory) ImbeStream();
    gPrevPitchBits[i] = -1;
    return i;
  }
  std::fprintf(stderr, "[imbe_wasm] imbe_create: no free instance slots (max %d)\n", kMaxInstances);
  return -1;
}

void imbe_destroy(int32_t handle) {
  ImbeStream* s = streamOf(handle);
  if (s == nullptr) return;
  s->~ImbeStream();
  std::free(s);
  gSlots[handle] = nullptr;
  gPrevPitchBits[handle] = -1;
}

void imbe_encode(int32_t handle, const int16_t* pcm, int16_t* frameVector) {
  ImbeStream* s = streamOf(handle);
  if (s == nullptr) return;
  uint16_t u[imbe::kWordsPerFrame];
  s->encode(pcm, u);
  for (int i = 0; i < imbe::kWordsPerFrame; ++i) frameVector[i] = static_cast<int16_t>(u[i]);
}

void imbe_decode(int32_t handle, const int16_t* frameVector, int16_t* pcm) {
  ImbeStream* s = streamOf(handle);
  if (s == nullptr) return;
  uint16_t u[imbe::kWordsPerFrame];
  for (int i = 0; i < imbe::kWordsPerFrame; ++i) u[i] = static_cast<uint16_t>(frameVector[i]);
  s->decode(u, pcm);
}

void imbe_codec(int32_t handle, const int16_t* pcmIn, int16_t* pcmOut) {
  ImbeStream* s = streamOf(handle);
  if (s == nullptr) return;
  uint16_t u[imbe::kWordsPerFrame];
  s->encode(pcmIn, u);
  ++gCodecCount;
  // Upper six bits of b0 only, so p runs from 0 to 63 and moves by one for every four pitch
  // indices.
  const int16_t p = static_cast<int16_t>((u[0] >> 6) & 63);
  const int16_t prev = gPrevPitchBits[handle];
  const int delta = p > prev ? p - prev : prev - p;
  // Flags a change of at least a tenth of the previous value: after 20, 22 counts (10 * 2 >= 20)
  // but 21 does not. A previous value of -1 or 0 is never flagged.
  if (prev > 0 && 10 * delta >= prev) ++gFreqFlagCount;
  gPrevPitchBits[handle] = p;
  s->decode(u, pcmOut);
}

uint32_t imbe_get_freq_flag_count(void) { return gFreqFlagCount; }
uint32_t imbe_get_codec_count(void) { return gCodecCount; }

// The pitch history of the slots stays, so the next codec pass still compares with the frame
// before the reset.
void imbe_reset_diag_counters(void) {
  gCodecCount = 0;
  gFreqFlagCount = 0;
}

int32_t imbe_sizeof_pcm(void) { return static_cast<int32_t>(sizeof(int16_t) * imbe::kSamplesPerFrame); }
int32_t imbe_sizeof_frame_vector(void) {
  return static_cast<int32_t>(sizeof(int16_t) * imbe::kWordsPerFrame);
}
}
