// Readers for the shared IMBE test vectors.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vectors {

using FrameVector = std::array<uint16_t, 8>;

std::string path(const std::string& name);
std::vector<FrameVector> readFrameVectors(const std::string& name);  // .fv
std::vector<int16_t> readRaw(const std::string& name);               // .raw
nlohmann::json readJson(const std::string& name);

// Every X of X.fv / X.params.json / X.expected.json in the folder.
const std::vector<std::string>& vectorSets();

}  // namespace vectors
