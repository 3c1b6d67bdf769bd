// Objective comparison of a decoded signal with its reference: energy-envelope
// delay, frame log-energy correlation, level and log-spectral distances.
#pragma once
#include <cstdint>
#include <vector>

struct QualityFigures {
  int delay = 0;
  int frames = 0, activeFrames = 0;
  double corrAll = 0, corrActive = 0;
  double levelDiffDb = 0;
  double lsdFftDb = 0, lsdMelDb = 0, lsdMelGainRemovedDb = 0;
};

QualityFigures measureQuality(const std::vector<int16_t>& reference, const std::vector<int16_t>& test);
