#pragma once

#include "Runtime/Player/SplashScreen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The splash logo as stored in the built-in resources ("OrbelSplash-logo.bytes", a TextAsset): the keyframes
// (34 x 756 little-endian float32: 84 vertices of nine floats, the position first, six floats not read after it),
// then the 28 triangles (three little-endian uint16 vertex indices each). Nothing else; the size is exact.
constexpr int kSplashVertexFloats = 9;
constexpr int kSplashVertexCount = kSplashKeyframeFloats / kSplashVertexFloats;
constexpr size_t kSplashLogoBytes = size_t(kSplashKeyframeCount) * kSplashKeyframeFloats * sizeof(float) +
                                    size_t(kSplashTriangleCount) * 3 * sizeof(uint16_t);
// Larger coordinates are no logo: the camera sees about 330 units from the centre.
constexpr float kSplashLargestCoordinate = 10000.0f;

struct SplashLogo
{
    std::vector<float> keyframes; // kSplashKeyframeCount x kSplashKeyframeFloats
    uint16_t triangles[kSplashTriangleCount][3] = {};
};

// Reads stored bytes; false with the reason for a wrong size, an index past the vertices or a coordinate that is
// not finite or too large.
bool ReadSplashLogo(const void* bytes, size_t size, SplashLogo& logo, std::string& error);
// The stored bytes of a logo (the data writer's side).
std::string WriteSplashLogo(const SplashLogo& logo);
