// Pieces of the WebAssembly runtime defined here so that the module imports
// nothing beyond its five functions.
#include <cstddef>

extern "C" {

// The linker otherwise imports a JavaScript helper for large copies.
void* emscripten_memcpy_big(void* dest, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
  return dest;
}
}
