#pragma once

#include <cstdint>

// What a script or a state machine behaviour learns about one state of a layer. Handed to managed code by value,
// so the field order and sizes are those of the managed struct of the same name.
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};
