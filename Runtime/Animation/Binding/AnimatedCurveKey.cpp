#include "Runtime/Animation/Binding/AnimatedCurveKey.h"

namespace {

// The ELF string hash, each byte taken as a signed value, as stored keys were hashed.
uint32_t HashCurveText(const EngineString& text)
{
    uint32_t h = 0;
    for (char c : text) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        const uint32_t g = h & 0xF0000000u;
        h = h ^ (g >> 24) ^ g;
    }
    return h;
}

constexpr int32_t kTransformClassID = 4;
constexpr int32_t kRectTransformClassID = 224;

} // namespace

uint32_t HashAnimatedCurveKey(const AnimatedCurveKey& key)
{
    const uint32_t hash = HashCurveText(key.path) ^ HashCurveText(key.attribute) ^ 4u;
    return hash < 2 ? 2 : hash;
}

bool IsTransformClass(int32_t classID)
{
    return classID == kTransformClassID || classID == kRectTransformClassID;
}
