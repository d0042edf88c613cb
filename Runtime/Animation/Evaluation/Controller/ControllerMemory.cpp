#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"

#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <new>

namespace animation {

static_assert(sizeof(ControllerInput) % alignof(GotoStateRequest) == 0, "the requests follow the record in its block");

namespace {
bool NewStateMachineMemories(const ControllerConstant& constant, ControllerMemory& memory, BlobAllocator& allocator)
{
    const uint32_t count = constant.m_StateMachineArray.IsNull() ? 0 : constant.m_StateMachineCount;
    if (count == 0)
        return true;
    OffsetPtr<StateMachineMemory>* memories = NewBlobElements<OffsetPtr<StateMachineMemory>>(allocator, count);
    if (!memories)
        return false;
    memory.m_StateMachineMemory.Set(memories);
    memory.m_StateMachineCount = count;
    for (uint32_t index = 0; index < count; ++index) {
        const StateMachineConstant* stateMachine = controllerblocks::StateMachineAt(constant, index);
        if (!stateMachine)
            continue;
        StateMachineMemory* machineMemory = NewStateMachineMemory(*stateMachine, allocator);
        if (!machineMemory)
            return false;
        memories[index].Set(machineMemory);
    }
    return true;
}

bool NewLayerWeights(const ControllerConstant& constant, ControllerMemory& memory, BlobAllocator& allocator)
{
    const uint32_t count = constant.m_LayerArray.IsNull() ? 0 : constant.m_LayerCount;
    if (count == 0)
        return true;
    float* weights = NewBlobElements<float>(allocator, count);
    if (!weights)
        return false;
    memory.m_LayerWeights.Set(weights);
    memory.m_LayerCount = count;
    for (uint32_t index = 0; index < count; ++index) {
        if (const LayerConstant* layer = controllerblocks::LayerAt(constant, index))
            weights[index] = layer->m_DefaultWeight;
    }
    return true;
}

// A controller without value descriptions still gets an (empty) value array, so every memory has one.
bool NewValues(const ControllerConstant& constant, ControllerMemory& memory, BlobAllocator& allocator)
{
    ValueArray* values = constant.m_Values.IsNull() ? NewBlobElements<ValueArray>(allocator, 1)
                                                    : CreateValueArray(*constant.m_Values, allocator);
    if (!values)
        return false;
    memory.m_Values.Set(values);
    if (!constant.m_DefaultValues.IsNull())
        CopyValueArray(*constant.m_DefaultValues, *values);
    return true;
}
} // namespace

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerMemory* memory = NewBlobElements<ControllerMemory>(allocator, 1);
    if (!memory)
        return nullptr;
    if (!NewStateMachineMemories(constant, *memory, allocator) || !NewLayerWeights(constant, *memory, allocator) ||
        !NewValues(constant, *memory, allocator)) {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator)
{
    if (!memory)
        return;
    for (uint32_t index = 0; index < memory->m_StateMachineCount && !memory->m_StateMachineMemory.IsNull(); ++index)
        FreeStateMachineMemory(memory->m_StateMachineMemory[index].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    memory->m_Values.Reset();
    FreeBlobArray(memory->m_LayerWeights, allocator);
    FreeBlobArray(memory->m_StateMachineMemory, allocator);
    allocator.Deallocate(memory);
}

ControllerInput* CreateControllerLayerStates(const ControllerConstant& constant, BlobAllocator& allocator)
{
    const uint32_t layerCount = constant.m_LayerArray.IsNull() ? 0 : constant.m_LayerCount;
    void* block = allocator.Allocate(sizeof(ControllerInput) + size_t(layerCount) * sizeof(GotoStateRequest),
                                     alignof(ControllerInput));
    if (!block)
        return nullptr;
    ControllerInput* layerStates = new (block) ControllerInput();
    GotoStateRequest* requests = reinterpret_cast<GotoStateRequest*>(layerStates + 1);
    for (uint32_t index = 0; index < layerCount; ++index)
        new (requests + index) GotoStateRequest();
    layerStates->m_LayerCount = layerCount;
    layerStates->m_GotoStateRequests = layerCount > 0 ? requests : nullptr;
    return layerStates;
}

void DestroyControllerLayerStates(ControllerInput* layerStates, BlobAllocator& allocator)
{
    if (layerStates)
        allocator.Deallocate(layerStates);
}

} // namespace animation
