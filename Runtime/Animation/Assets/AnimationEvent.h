#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

// A script method a clip calls when playback passes its time, with the one argument picked from the parameters.
struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0; // stored and handed to scripts; delivery does not consult it
    // Set only while the event is being delivered; copied with the event, never stored.
    AnimationState* stateSender = nullptr;
    AnimatorStateInfo* animatorStateInfo = nullptr;
    AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// A clip's events, ordered by time; whole records on the label "Animation" like the curve sets.
using AnimationEvents = std::vector<AnimationEvent, stl_allocator<AnimationEvent, kMemAnimation>>;
