#pragma once

#include "Runtime/Foundation/Containers/IntHashMap.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <sparsehash/dense_hash_set>

class Object;

// One distinct property that a legacy animation component animates, named by text: the path of game-object names
// below the animated object ("/" between them, empty for the object itself), the component's class, the attribute
// text and, for scripts, the script. Two curves with equal keys share one slot.
struct AnimatedCurveKey
{
    EngineString path;
    int32_t classID = 0;
    EngineString attribute;
    Object* script = nullptr; // the MonoScript of a class 114 curve
    uint32_t hash = 0;        // 0 until computed; 0 and 1 belong to the set's marker keys
    int32_t index = -1;       // the key's slot in the bound-curve array
};

// The key's hash from its path and attribute alone (the class and script do not enter it); never 0 or 1.
uint32_t HashAnimatedCurveKey(const AnimatedCurveKey& key);

// Whether the class animates through the transform channels: Transform and RectTransform.
bool IsTransformClass(int32_t classID);

// Keys hash by their stored hash, which the set's insertion computes when it is missing.
struct AnimatedCurveKeyHasher
{
    size_t operator()(const AnimatedCurveKey& key) const { return key.hash; }
};

// Equal hash, class, path, attribute and script; the index is the slot, not part of the key.
struct AnimatedCurveKeyEqual
{
    bool operator()(const AnimatedCurveKey& a, const AnimatedCurveKey& b) const;
};

// Every distinct curve of a legacy animation component, each with its slot. Made by CreateAnimatedCurveKeySet:
// the marker keys (hash 0 empty, hash 1 deleted) must be in place before the first insertion.
using AnimatedCurveKeySet =
    google::dense_hash_set<AnimatedCurveKey, AnimatedCurveKeyHasher, AnimatedCurveKeyEqual,
                           IntHashMapAllocator<AnimatedCurveKey, kMemAnimation>>;

// Installs the marker keys and makes room for 1024 keys (4096 buckets).
void CreateAnimatedCurveKeySet(AnimatedCurveKeySet& set);
// The key's slot: the one it already has in the set, else the set's element count before it joined.
int32_t InsertAnimatedCurveKey(AnimatedCurveKeySet& set, const AnimatedCurveKey& key);
// The slot of an equal key, or -1.
int32_t FindAnimatedCurveKey(const AnimatedCurveKeySet& set, const AnimatedCurveKey& key);
