#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

// A spring's strength, damper rate and target position, in its stored layout (the managed struct of the same name
// shares it). The wheel collider's suspension and the joints' springs store it.
struct JointSpring
{
    float spring = 0;
    float damper = 0;
    float targetPosition = 0;

    static const char* GetTypeString() { return "JointSpring"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 2048);
        transfer.Transfer(damper, "damper", 2048);
        transfer.Transfer(targetPosition, "targetPosition", 2048);
    }
};
