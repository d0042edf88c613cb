#include "Runtime/Particles/MinMaxGradient.h"

MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(MinMaxGradientState::SingleColor)
{
}

PackedColor32 MinMaxGradient::ColorAt(float time, uint32_t factor) const
{
    switch (minMaxState) {
    case MinMaxGradientState::SingleGradient:
        return maxGradient.Evaluate(time);
    case MinMaxGradientState::RandomBetweenColors:
        return LerpPacked(minColor, maxColor, factor);
    case MinMaxGradientState::RandomBetweenGradients:
        return LerpPacked(minGradient.Evaluate(time), maxGradient.Evaluate(time), factor);
    default:
        return maxColor;
    }
}

void MinMaxGradient::PrepareLookups(GradientSampleTable tables[2]) const
{
    tables[0] = maxGradient.BuildSampleTable();
    if (minMaxState == MinMaxGradientState::RandomBetweenGradients)
        tables[1] = minGradient.BuildSampleTable();
}
