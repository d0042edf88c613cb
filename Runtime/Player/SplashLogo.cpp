#include "Runtime/Player/SplashLogo.h"

#include <cmath>
#include <cstring>

namespace {
// Stored little-endian whatever the host.
uint32_t LoadLittle32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

bool ReadSplashLogo(const void* bytes, size_t size, SplashLogo& logo, std::string& error)
{
    if (size != kSplashLogoBytes) {
        error =
            "the splash logo holds " + std::to_string(size) + " bytes instead of " + std::to_string(kSplashLogoBytes);
        return false;
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    const size_t floatCount = size_t(kSplashKeyframeCount) * kSplashKeyframeFloats;
    std::vector<float> keyframes(floatCount);
    for (size_t i = 0; i < floatCount; ++i) {
        const uint32_t word = LoadLittle32(data + i * 4);
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        if (!std::isfinite(value) || std::fabs(value) > kSplashLargestCoordinate) {
            error = "the splash logo's float " + std::to_string(i) + " is not a coordinate";
            return false;
        }
        keyframes[i] = value;
    }
    const unsigned char* indices = data + floatCount * 4;
    for (int triangle = 0; triangle < kSplashTriangleCount; ++triangle)
        for (int corner = 0; corner < 3; ++corner) {
            const unsigned char* p = indices + (triangle * 3 + corner) * 2;
            const uint16_t index = static_cast<uint16_t>(p[0] | p[1] << 8);
            if (index >= kSplashVertexCount) {
                error = "the splash logo's triangle " + std::to_string(triangle) + " names vertex " +
                        std::to_string(index) + " of " + std::to_string(kSplashVertexCount);
                return false;
            }
            logo.triangles[triangle][corner] = index;
        }
    logo.keyframes = std::move(keyframes);
    return true;
}

std::string WriteSplashLogo(const SplashLogo& logo)
{
    std::string out;
    out.reserve(kSplashLogoBytes);
    const size_t floatCount = size_t(kSplashKeyframeCount) * kSplashKeyframeFloats;
    for (size_t i = 0; i < floatCount; ++i) {
        uint32_t word = 0;
        const float value = i < logo.keyframes.size() ? logo.keyframes[i] : 0.0f;
        std::memcpy(&word, &value, sizeof word);
        StoreLittle(out, word, 4);
    }
    for (const auto& triangle : logo.triangles)
        for (uint16_t index : triangle)
            StoreLittle(out, index, 2);
    return out;
}
