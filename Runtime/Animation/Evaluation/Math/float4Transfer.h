#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Serialize/SerializeTraits.h"

// "float4": four "float" fields "x", "y", "z", "w", in that order in every mode.
template <> struct SerializeTraits<math::float4>
{
    static const char* GetTypeString() { return "float4"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(math::float4& data, TransferFunction& transfer)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, data.v);
        transfer.Transfer(lanes[0], "x");
        transfer.Transfer(lanes[1], "y");
        transfer.Transfer(lanes[2], "z");
        transfer.Transfer(lanes[3], "w");
        data.v = _mm_load_ps(lanes);
    }
};
