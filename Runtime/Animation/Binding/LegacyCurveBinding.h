#pragma once

#include "Runtime/Animation/Binding/AnimatedCurveKey.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"

#include <cstdint>

class LegacyTypeTreeCache;
class Object;
class Transform;

// What a legacy animation component writes through, per type code (the low four bits of a bound curve's type).
enum LegacyCurveType : uint32_t
{
    kLegacyCurveUnbound = 0,
    kLegacyCurveLocalPosition = 1,   // target: the transform's local position (3 floats)
    kLegacyCurveLocalRotation = 2,   // target: the local rotation (quaternion)
    kLegacyCurveLocalScale = 3,      // target: the local scale (3 floats)
    kLegacyCurveLocalEuler = 4,      // target: the local rotation, driven by Euler curves
    kLegacyCurveFloat = 5,           // target: the float
    kLegacyCurveBool = 6,            // target: the byte
    kLegacyCurveBlendShape = 7,      // target: the renderer; channel index from bit 4 up
    kLegacyCurveActive = 8,          // target: the game object
    kLegacyCurveGeneric = 9,         // through the generic binding registry; no target
    kLegacyCurveMaterialRef = 10,    // target: the PPtr<Material> field
    kLegacyCurveSpriteRef = 11,      // target: the PPtr<Sprite> field
    kLegacyCurveMaterialFloat = 12,  // target: material index; property ID in bits 4-27
    kLegacyCurveMaterialVector = 13, // material index; property ID in bits 4-27, component in bits 28-31
    kLegacyCurveMaterialTexEnv = 14, // material index; property ID, component 0/1 scale x/y, 2/3 offset x/y
};
constexpr uint32_t kLegacyCurveTypeMask = 0xF;
constexpr int kLegacyCurveTypeShift = 4;
// Material property IDs pack into 24 bits above the type code, with the component above them.
constexpr uint32_t kLegacyCurvePropertyIDLimit = 1u << 24;
constexpr int kLegacyCurveComponentShift = 24;

// What a bound curve writes to: an address, an object, or a material index, by type.
union LegacyCurveTarget {
    void* address = nullptr;
    Object* object;
    intptr_t materialIndex;
};

// One slot of a legacy animation component: the property its curves write each frame. Type 0 is unbound.
struct LegacyBoundCurve
{
    int32_t instanceID = 0; // of the target object
    LegacyCurveTarget target;
    uint32_t type = kLegacyCurveUnbound;
    Object* targetObject = nullptr;
    BoundProperty boundProperty; // type 9 only
};

// The channel index of a blend shape on a skinned mesh renderer, or -1; installed by the renderer's module
// (the binding cannot see renderers or meshes). Without it, blend-shape curves stay unbound.
using BlendShapeChannelLookup = int32_t (*)(Object& renderer, const char* channelName);
void SetBlendShapeChannelLookup(BlendShapeChannelLookup lookup);

// The target and type of an attribute text on an object of the class; false (type 0) when nothing binds. A type
// of kLegacyCurveGeneric on entry is already bound and answers true at once.
bool ResolveCurveAttribute(LegacyTypeTreeCache& cache, int32_t classID, Object& targetObject, const char* attribute,
                           LegacyCurveTarget& target, uint32_t& type);

// Binds one key below the root; false leaves the curve unbound. For sampling a clip onto a game object at once.
bool BindAnimatedCurve(LegacyTypeTreeCache& cache, const AnimatedCurveKey& key, Transform& root,
                       LegacyBoundCurve& bound);

// Binds every key of the set below the root into its slot of curves (sized to the set); lists the transforms to
// announce after writing (none below another listed one) and ors the animated channels (the transform change
// bits) into a cleared mask. The overload without a cache uses the process-wide one.
void BindAnimatedCurves(LegacyTypeTreeCache& cache, const AnimatedCurveKeySet& set, Transform& root,
                        dynamic_array<LegacyBoundCurve>& curves, dynamic_array<Transform*>& affectedTransforms,
                        int& channelMask);
void BindAnimatedCurves(const AnimatedCurveKeySet& set, Transform& root, dynamic_array<LegacyBoundCurve>& curves,
                        dynamic_array<Transform*>& affectedTransforms, int& channelMask);
