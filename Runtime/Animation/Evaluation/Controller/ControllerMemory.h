#pragma once

#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"

#include <cstddef>
#include <cstdint>

// The per-animator state of a controller that outlives a frame: what every state machine is doing, the layer
// weights and the parameter values. It can be copied into one block (CopyBlob) and restored.
namespace animation {

struct ControllerMemory
{
    static const char* GetTypeString() { return "ControllerMemory"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_StateMachineCount, "m_StateMachineCount");
        TransferBlobArray(transfer, m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
        TransferBlobCount(transfer, m_LayerCount, "m_LayerCount");
        TransferBlobArray(transfer, m_LayerWeights, m_LayerCount, "m_LayerWeights");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_InPlayback, "m_InPlayback");
        transfer.Align();
    }

    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0; // 0 before the first evaluation with time passing
    bool m_InPlayback = false;
};

static_assert(sizeof(ControllerMemory) == 28 && alignof(ControllerMemory) == 4 &&
                  offsetof(ControllerMemory, m_LayerWeights) == 12 && offsetof(ControllerMemory, m_Values) == 16 &&
                  offsetof(ControllerMemory, m_FirstEval) == 20 && offsetof(ControllerMemory, m_InPlayback) == 24,
              "stored blobs keep the ControllerMemory layout");

// A layer's request to jump or cross-fade to a state, written by the Animator's play calls and consumed by the
// state machine evaluation when the layer's memory has m_ActiveGotoState set.
struct GotoStateRequest
{
    uint32_t stateID = 0;        // full path, path or name hash; 0 keeps the state and only moves its time
    float normalizedTime = 0.0f; // start time in the target state, normalized
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;  // starting position inside the cross-fade
    float fixedTimeOffset = 0.0f; // start time in seconds, reset to 0 when consumed
    bool fixedDuration = false;   // the duration is in seconds
};

// The controller layer states: the speed factor the Animator writes and one goto request per layer.
struct ControllerInput
{
    float m_Speed = 1.0f;
    uint32_t m_Words[2] = {0, 0}; // kept zero
    uint32_t m_LayerCount = 0;
    GotoStateRequest* m_GotoStateRequests = nullptr; // m_LayerCount entries, in the record's block
};

// Every Create routine returns null, keeping nothing, when the allocator refuses a block; Destroy ignores null.

// One new state machine memory per state machine, each layer's default weight, and a value array laid out by the
// constant's m_Values holding a copy of its m_DefaultValues. Empty arrays stay null.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator);
// For memories made by CreateControllerMemory (a CopyBlob copy is one block: give that back directly).
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator);

ControllerInput* CreateControllerLayerStates(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerLayerStates(ControllerInput* layerStates, BlobAllocator& allocator);

} // namespace animation
