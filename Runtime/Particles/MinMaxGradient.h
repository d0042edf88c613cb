#pragma once

#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cstdint>

enum class MinMaxGradientState : int16_t
{
    SingleColor = 0,
    SingleGradient = 1,
    RandomBetweenColors = 2,
    RandomBetweenGradients = 3,
};

// A module's colour: a fixed colour, a gradient over normalized time, or a per-particle blend by an 8-bit factor
// (0 gives the min colour, 255 stops 1/256 short of the max) between two colours or two gradients.
class MinMaxGradient
{
public:
    MinMaxGradient();

    // Stored states outside the four answer maxColor, as SingleColor does.
    PackedColor32 ColorAt(float time, uint32_t factor) const;
    // tables[0] from maxGradient; tables[1] from minGradient in RandomBetweenGradients only. Built per module
    // update, so a changed gradient needs no invalidation.
    void PrepareLookups(GradientSampleTable tables[2]) const;

    Gradient maxGradient;
    Gradient minGradient;
    PackedColor32 minColor;
    PackedColor32 maxColor;
    MinMaxGradientState minMaxState;
};

// "MinMaxGradient": "maxGradient", "minGradient" (GradientNEW), "minColor", "maxColor" (ColorRGBA, bytes in
// r, g, b, a order in both byte orders), "minMaxState" (SInt16), aligned to 4.
template <> struct SerializeTraits<MinMaxGradient>
{
    static const char* GetTypeString() { return "MinMaxGradient"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(MinMaxGradient& gradient, TransferFunction& transfer)
    {
        transfer.Transfer(gradient.maxGradient, "maxGradient");
        transfer.Transfer(gradient.minGradient, "minGradient");
        transfer.Transfer(gradient.minColor, "minColor");
        transfer.Transfer(gradient.maxColor, "maxColor");
        TransferStoredState(gradient.minMaxState, "minMaxState", transfer);
        transfer.Align();
    }
};
