#pragma once

#include <cstdint>

// One clip a state plays and how much it counts, as scripts and animation events are told it.
struct AnimatorClipInfo
{
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
};
