// The module-wide pseudo-random generator (minimal standard: multiplier 16807,
// modulus 2^31 - 1, seed 1). Every stream draws its unvoiced noise from it, so
// one stream's output can depend on the activity of the others.
#pragma once
#include <cstdint>

namespace imbe {

uint32_t nextSharedRandom();  // 1 .. 2^31 - 2
void reseedSharedRandom(uint32_t seed = 1);

}  // namespace imbe
