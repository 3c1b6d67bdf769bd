// The module's C interface: 16 stream slots addressed by handle, one-frame
// encode and decode, and an encode-then-decode pass with two diagnostic counters.
#pragma once
#include <cstdint>

extern "C" {

const char* imbe_version(void);
int32_t imbe_create(void);
void imbe_destroy(int32_t handle);
void imbe_encode(int32_t handle, const int16_t* pcm, int16_t* frameVector);
void imbe_decode(int32_t handle, const int16_t* frameVector, int16_t* pcm);
void imbe_codec(int32_t handle, const int16_t* pcmIn, int16_t* pcmOut);
uint32_t imbe_get_freq_flag_count(void);
uint32_t imbe_get_codec_count(void);
void imbe_reset_diag_counters(void);
int32_t imbe_sizeof_pcm(void);
int32_t imbe_sizeof_frame_vector(void);
}

namespace imbe {
constexpr int kMaxInstances = 16;
}
