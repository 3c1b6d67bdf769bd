/*
 * Steps a multiplicative generator whose state must never become 0, since 0 maps to itself; seeds
 * that reduce to 0 become 1.
 */
#include "shared_random.h"

namespace imbe {
namespace {
constexpr uint64_t kModulus = 2147483647u;
uint32_t gState = 1;
}  // namespace

uint32_t nextSharedRandom() {
  gState = static_cast<uint32_t>((static_cast<uint64_t>(gState) * 16807u) % kModulus);
  return gState;
}

void reseedSharedRandom(uint32_t seed) {
  seed %= static_cast<uint32_t>(kModulus);
  gState = seed == 0 ? 1 : seed;
}

}  // namespace imbe
