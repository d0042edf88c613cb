#include "Runtime/Particles/Scripting/MinMaxCurveScripting.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"

#include <algorithm>

namespace {
void CopyFromScript(MonoObject* object, AnimationCurve<float>& curve)
{
    if (const auto* native = object ? GetWrappedNative<AnimationCurve<float>>(object) : nullptr) {
        curve = *native;
        curve.InvalidateCache();
    }
}
} // namespace

void SetSingleKey(AnimationCurve<float>& curve, float time, float value)
{
    const Keyframe<float> key(time, value);
    curve.AssignKeys(&key, &key + 1);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

void MinMaxCurveToScript(const MinMaxCurve& curve, MinMaxCurveScriptForm& script)
{
    script.mode = static_cast<int32_t>(curve.minMaxState);
    switch (curve.minMaxState) {
    case MinMaxCurveState::ScalarValue:
        script.minConstant = 0.0f;
        script.maxConstant = curve.scalar;
        return;
    case MinMaxCurveState::RandomBetweenScalars:
        script.minConstant = MinMaxCurve::FirstKeyValue(curve.minCurve) * curve.scalar;
        script.maxConstant = MinMaxCurve::FirstKeyValue(curve.maxCurve) * curve.scalar;
        return;
    default:
        ReportMessage("Reading particle curves from script is unsupported unless they are in constant mode", 0, "",
                      __LINE__, kReportError);
        return;
    }
}

void MinMaxCurveFromScript(const MinMaxCurveScriptForm& script, MinMaxCurve& curve)
{
    curve.minMaxState = static_cast<MinMaxCurveState>(static_cast<int16_t>(script.mode));
    switch (script.mode) {
    case 0:
        SetSingleKey(curve.minCurve, 0.0f, 1.0f);
        SetSingleKey(curve.maxCurve, 0.0f, 1.0f);
        curve.scalar = script.maxConstant;
        break;
    case 1:
        SetSingleKey(curve.minCurve, 0.0f, 1.0f);
        CopyFromScript(script.maxCurve, curve.maxCurve);
        curve.scalar = script.curveMultiplier;
        break;
    case 2:
        CopyFromScript(script.minCurve, curve.minCurve);
        CopyFromScript(script.maxCurve, curve.maxCurve);
        curve.scalar = script.curveMultiplier;
        break;
    default: {
        // The constants become first keys of curves scaled by the larger one, which stays above 0.
        const float scale = std::max(std::max(script.minConstant, script.maxConstant), 0.001f);
        SetSingleKey(curve.minCurve, 0.0f, script.minConstant / scale);
        SetSingleKey(curve.maxCurve, 0.0f, script.maxConstant / scale);
        curve.scalar = scale;
        break;
    }
    }
    curve.RebuildCubicForm();
}
