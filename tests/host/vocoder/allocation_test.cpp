// Per-frame work allocates nothing: every operator new while frames are coded is counted.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "imbe_module.h"
#include "vector_files.h"

namespace {
bool gCounting = false;
long gAllocations = 0;
}  // namespace

// Replaces the global operator for the whole test binary; the default array form calls it too, so
// vectors and arrays are both counted.
void* operator new(std::size_t size) {
  if (gCounting) ++gAllocations;
  // A request for zero bytes must still yield a non-null pointer, which malloc(0) does not
  // promise.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Allocation, EncodingAndDecodingFramesAllocatesNothing) {
  const auto speech = vectors::readRaw("speech.raw");
  const auto fv = vectors::readFrameVectors("speech.fv");
  const int32_t h = imbe_create();
  ASSERT_GE(h, 0);
  int16_t pcm[160], out[160], words[8];
  // Counting starts after the files are loaded and the instance exists, and stops before the
  // teardown and the check, whose own allocations don't matter.
  gCounting = true;
  for (size_t f = 0; f < 200; ++f) {
    for (int n = 0; n < 160; ++n) pcm[n] = speech[160 * f + n];
    imbe_encode(h, pcm, words);
    imbe_decode(h, reinterpret_cast<const int16_t*>(fv[f].data()), out);
    imbe_codec(h, pcm, out);
  }
  gCounting = false;
  imbe_destroy(h);
  EXPECT_EQ(gAllocations, 0);
}

}  // namespace
