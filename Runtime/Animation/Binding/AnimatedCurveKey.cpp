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
constexpr uint32_t kEmptyMarkerHash = 0;
constexpr uint32_t kDeletedMarkerHash = 1;
constexpr size_t kInitialCurveKeyRoom = 1024;

AnimatedCurveKey MarkerKey(uint32_t hash)
{
    AnimatedCurveKey marker;
    marker.classID = -1;
    marker.hash = hash;
    return marker;
}

// A key with its hash; a stale 0 or 1 from the caller would pass for a marker, so those are recomputed.
AnimatedCurveKey HashedKey(const AnimatedCurveKey& key)
{
    AnimatedCurveKey hashed = key;
    if (hashed.hash <= kDeletedMarkerHash)
        hashed.hash = HashAnimatedCurveKey(hashed);
    return hashed;
}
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

bool AnimatedCurveKeyEqual::operator()(const AnimatedCurveKey& a, const AnimatedCurveKey& b) const
{
    return a.hash == b.hash && a.classID == b.classID && a.path == b.path && a.attribute == b.attribute &&
           a.script == b.script;
}

void CreateAnimatedCurveKeySet(AnimatedCurveKeySet& set)
{
    set.set_empty_key(MarkerKey(kEmptyMarkerHash));
    set.set_deleted_key(MarkerKey(kDeletedMarkerHash));
    set.resize(kInitialCurveKeyRoom);
}

int32_t InsertAnimatedCurveKey(AnimatedCurveKeySet& set, const AnimatedCurveKey& key)
{
    AnimatedCurveKey hashed = HashedKey(key);
    hashed.index = static_cast<int32_t>(set.size());
    return set.insert(hashed).first->index;
}

int32_t FindAnimatedCurveKey(const AnimatedCurveKeySet& set, const AnimatedCurveKey& key)
{
    const auto found = set.find(HashedKey(key));
    return found == set.end() ? -1 : found->index;
}
