#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Particles/MinMaxGradient.h"

#include <cstdint>

// The managed MinMaxGradient the colour modules' script calls exchange: the mode (the native state), the script
// Gradient objects for min and max (their pointer fields widened to the native word), then the two colours.
struct MinMaxGradientScriptForm
{
    int32_t mode = 0;
    MonoObject* minGradient = nullptr;
    MonoObject* maxGradient = nullptr;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
};

// Only the constant states are readable: the gradient states report an error and give the mode alone.
void MinMaxGradientToScript(const MinMaxGradient& gradient, MinMaxGradientScriptForm& script);
// A gradient state whose script object is null, or owns no native gradient, leaves that gradient as it was.
void MinMaxGradientFromScript(const MinMaxGradientScriptForm& script, MinMaxGradient& gradient);
