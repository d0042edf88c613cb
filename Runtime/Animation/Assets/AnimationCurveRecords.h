#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cstdint>
#include <vector>

// The editable curve records of a clip. "path" names the transform below the animated object ("/" between
// names, empty for the object itself); "attribute" the animated property. The stored layouts put the curve
// first; `cache` is never stored, only copied with the record (a hash of the path for the curve users).

// A channel of the transform at path: local rotation as quaternion keys, or Euler rotation, position or scale as
// vectors. Both layouts are the curve then the path; only their type names differ.
template <typename Value> struct TransformCurveRecord
{
    EngineString path;
    AnimationCurve<Value> curve;
    uint32_t cache = 0;

    static const char* GetTypeString();
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};
template <> inline const char* TransformCurveRecord<Quaternionf>::GetTypeString()
{
    return "QuaternionCurve";
}
template <> inline const char* TransformCurveRecord<Vector3f>::GetTypeString()
{
    return "Vector3Curve";
}
using QuaternionCurve = TransformCurveRecord<Quaternionf>;
using Vector3Curve = TransformCurveRecord<Vector3f>;

// A float property of the component of class classID (and script, for script fields) at path.
struct FloatCurve
{
    EngineString path;
    EngineString attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    AnimationCurve<float> curve;
    uint32_t cache = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// One object-reference key: the reference holds from its time until the next key.
struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

// An object-reference property (sprite swaps and the like); keys sorted by time.
struct PPtrCurve
{
    EngineString path;
    EngineString attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};

    static const char* GetTypeString() { return "PPtrCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// The rotation and transform-vector records hold no references: the reference visitor skips them whole.
template <> struct SerializeTraits<QuaternionCurve>
{
    static const char* GetTypeString() { return QuaternionCurve::GetTypeString(); }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(QuaternionCurve& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
template <> struct SerializeTraits<Vector3Curve>
{
    static const char* GetTypeString() { return Vector3Curve::GetTypeString(); }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(Vector3Curve& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// The clip's curve sets: whole records, copied and destroyed as such, on the label "Animation".
template <typename Record> using CurveSet = std::vector<Record, stl_allocator<Record, kMemAnimation>>;
using QuaternionCurves = CurveSet<QuaternionCurve>;
using Vector3Curves = CurveSet<Vector3Curve>;
using FloatCurves = CurveSet<FloatCurve>;
using PPtrCurves = CurveSet<PPtrCurve>;

// The record of the set whose path is exactly path, or null.
template <typename Record> Record* FindCurveByPath(CurveSet<Record>& set, const EngineString& path)
{
    for (Record& record : set)
        if (record.path == path)
            return &record;
    return nullptr;
}
