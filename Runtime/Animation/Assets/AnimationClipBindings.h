#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// What a clip's muscle-clip curves drive: one GenericBinding per bound property, in curve order, and the objects
// its object-reference curves switch between. Also the per-clip curve counts the Animator reports.

namespace animation {
struct ClipMuscleConstant;
}

// Stored, the script is a reference (file ID + path ID): 4 + 4 + 12 + 2 + 1 + 1 bytes, no padding. In memory it
// stays an instance ID.
template <> struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        PPtr<Object> script(data.script);
        transfer.Transfer(script, "script");
        data.script = script.GetInstanceID();
        transfer.Transfer(data.classID, "classID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    // Empties both arrays and gives their memory back.
    void Release();

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// Older clips stored no bindings, only the muscle clip's value table: rebuilds one binding per value group
// (a position, rotation or scale group of the transform at the entry's ID, else one Animator value named by the
// ID) and appends them. Does nothing without a muscle clip, clip or value table, and when bindings already holds
// entries: a clip that stored both describes the same curves twice otherwise. False (nothing appended, an error
// logged) when the table is damaged: entries missing for its count, or a group running past its end.
bool AppendBindingsFromMuscleClip(const animation::ClipMuscleConstant* muscleClip,
                                  dynamic_array<GenericBinding>& bindings);

// Curve counts of one clip; the Animator adds those of its clips field by field.
struct AnimationClipStats
{
    int32_t size = 0; // the stored muscle-clip size
    int32_t positionCurves = 0;
    int32_t quaternionCurves = 0;
    int32_t eulerCurves = 0;
    int32_t scaleCurves = 0;
    int32_t muscleCurves = 0;
    int32_t genericCurves = 0;
    int32_t pptrCurves = 0;
    int32_t totalCurves = 0; // values: a position, rotation, Euler or scale binding counts its components
    int32_t constantCurves = 0;
    int32_t denseCurves = 0;
    int32_t streamedCurves = 0;

    void Add(const AnimationClipStats& other);
};

// Only size is set when muscleClip is null or size is 0.
AnimationClipStats ComputeClipCurveStats(const animation::ClipMuscleConstant* muscleClip, uint32_t size,
                                         const dynamic_array<GenericBinding>& bindings);
