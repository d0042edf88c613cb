#pragma once

#include "Runtime/Animation/Evaluation/Math/float4Transfer.h"

#include <cstddef>

namespace animation {
// Translation, rotation quaternion and scale; the fourth lanes of t and s are carried along.
struct xform
{
    static const char* GetTypeString() { return "xform"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }

    math::float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    math::float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 s{1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(xform) == 48 && alignof(xform) == 16, "stored blobs keep the xform layout");
static_assert(offsetof(xform, q) == 16 && offsetof(xform, s) == 32, "stored blobs keep the xform layout");
} // namespace animation
