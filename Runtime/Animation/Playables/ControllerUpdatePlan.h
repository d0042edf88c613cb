#pragma once

#include <cstdint>

class BlobAllocator;

namespace animation {
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct GotoStateRequest;
struct StateMachineConstant;
struct StateMachineFrameOutput;
struct StateMachineMemory;
struct StateMachineScratch;
struct ValueArray;
} // namespace animation

// One state machine that an update evaluates, with the blocks it runs on.
struct ControllerMachineStep
{
    const animation::StateMachineConstant* constant = nullptr;
    // Null when the memory has no record for the machine: the update skips it.
    animation::StateMachineMemory* memory = nullptr;
    animation::StateMachineFrameOutput* output = nullptr;
    animation::StateMachineScratch* scratch = nullptr;
    // The request of the layer that owns the machine (motion set 0); null when no layer owns it.
    animation::GotoStateRequest* gotoRequest = nullptr;
    uint32_t stateMachine = 0;
    int32_t layerIndex = 0;
    // This machine's entries of the plan's synced timings.
    uint32_t firstTiming = 0;
    uint32_t timingCount = 0;
};

// A motion set whose timing weight is the weight of the synced layer that plays it (the last layer of the
// machine with that set decides, and it affects timing); every other set keeps its default weight.
struct ControllerSyncedTiming
{
    uint32_t motionSet = 0;
    uint32_t layer = 0;
};

// One input of the layer mixer: what its weight and additive flag come from.
struct ControllerLayerStep
{
    // The layer's motion-set weight in its machine's memory; null reads as 0.
    const float* autoWeight = nullptr;
    uint8_t additive = 0;
    // False when the constant has no record for the layer: its input is left alone.
    bool present = false;
};

// What one controller update reads, gathered when the run-time blocks are made: the update then follows no chain
// of offsets and repeats no check that only a rebind can change. The pointers into the memory are refreshed
// whenever the memory moves or is overwritten (packing, restoring); the rest holds until the next rebind.
struct ControllerUpdatePlan
{
    ControllerMachineStep* machines = nullptr; // in state machine order, only the complete ones
    uint32_t machineCount = 0;
    ControllerSyncedTiming* timings = nullptr;
    uint32_t timingCount = 0;
    ControllerLayerStep* layers = nullptr; // one per layer the constant, the memory and the input all have
    uint32_t layerCount = 0;
    animation::ValueArray* values = nullptr;
    float* layerWeights = nullptr;
    // The bool values a consumed trigger resets: as many as both the values and the trigger flags have.
    bool* triggerValues = nullptr;
    uint32_t triggerValueCount = 0;
    uint32_t triggerFlagCount = 0;
};

// One block of the allocator; null when it refuses. Also hands every machine's scratch the values and trigger
// flags it reads, which only a rebind changes.
ControllerUpdatePlan* CreateControllerUpdatePlan(const animation::ControllerConstant& constant,
                                                 animation::ControllerInput& input, animation::ControllerMemory& memory,
                                                 animation::ControllerWorkspace& workspace, BlobAllocator& allocator);
// Points the plan at the records of a memory of the shape it was made for (same counts), which cannot fail.
void RefreshControllerUpdatePlan(ControllerUpdatePlan& plan, const animation::ControllerConstant& constant,
                                 animation::ControllerMemory& memory);
void DestroyControllerUpdatePlan(ControllerUpdatePlan* plan, BlobAllocator& allocator);
