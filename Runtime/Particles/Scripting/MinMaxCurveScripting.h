#pragma once

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Particles/MinMaxCurve.h"

#include <cstdint>

// The managed MinMaxCurve the module calls exchange: the mode (the native state), the curve multiplier, the script
// AnimationCurve objects for min and max (their pointer fields widened to the native word), then the two constants.
struct MinMaxCurveScriptForm
{
    int32_t mode = 0;
    float curveMultiplier = 0.0f;
    MonoObject* minCurve = nullptr;
    MonoObject* maxCurve = nullptr;
    float minConstant = 0.0f;
    float maxConstant = 0.0f;
};

// The curve as one key (time, value, flat slopes); a key that is not a finite number is dropped.
void SetSingleKey(AnimationCurve<float>& curve, float time, float value);

// Only the constant states are readable: the others report an error and give the mode alone. The multiplier and
// the curve objects are never written.
void MinMaxCurveToScript(const MinMaxCurve& curve, MinMaxCurveScriptForm& script);
// A curve state whose script object is null, or owns no native curve, leaves that curve as it was.
void MinMaxCurveFromScript(const MinMaxCurveScriptForm& script, MinMaxCurve& curve);
