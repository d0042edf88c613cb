#pragma once

#include <cstdint>

// Four bone weights and the bones they belong to: 32 bytes, the layout in which a four-bone skin is stored and
// uploaded.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

static_assert(sizeof(BoneInfluence) == 32, "BoneInfluence must stay four floats followed by four int32");
