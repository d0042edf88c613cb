#include "Runtime/Particles/Scripting/MinMaxGradientScripting.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Objects/NumberRounding.h"

namespace {
ColorRGBAf ToFloats(PackedColor32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

PackedColor32 ToBytes(const ColorRGBAf& c)
{
    return PackedColor32(uint8_t(NormalizedFloatToByte(c.r)), uint8_t(NormalizedFloatToByte(c.g)),
                         uint8_t(NormalizedFloatToByte(c.b)), uint8_t(NormalizedFloatToByte(c.a)));
}

void CopyFromScript(MonoObject* object, Gradient& gradient)
{
    if (const Gradient* native = object ? GetWrappedNative<Gradient>(object) : nullptr)
        gradient = *native;
}
} // namespace

void MinMaxGradientToScript(const MinMaxGradient& gradient, MinMaxGradientScriptForm& script)
{
    script.mode = static_cast<int32_t>(gradient.minMaxState);
    switch (gradient.minMaxState) {
    case MinMaxGradientState::SingleGradient:
    case MinMaxGradientState::RandomBetweenGradients:
        ReportMessage("Reading particle gradients from script is unsupported unless they are in constant mode", 0, "",
                      __LINE__, kReportError);
        return;
    case MinMaxGradientState::RandomBetweenColors:
        script.minColor = ToFloats(gradient.minColor);
        script.maxColor = ToFloats(gradient.maxColor);
        return;
    case MinMaxGradientState::SingleColor:
        script.maxColor = ToFloats(gradient.maxColor);
        return;
    }
    // A stored state outside the four writes only the mode.
}

void MinMaxGradientFromScript(const MinMaxGradientScriptForm& script, MinMaxGradient& gradient)
{
    gradient.minMaxState = static_cast<MinMaxGradientState>(script.mode);
    switch (script.mode) {
    case 0:
        gradient.maxColor = ToBytes(script.maxColor);
        return;
    case 2:
        gradient.minColor = ToBytes(script.minColor);
        gradient.maxColor = ToBytes(script.maxColor);
        return;
    case 1:
        CopyFromScript(script.maxGradient, gradient.maxGradient);
        return;
    default:
        CopyFromScript(script.minGradient, gradient.minGradient);
        CopyFromScript(script.maxGradient, gradient.maxGradient);
        return;
    }
}
