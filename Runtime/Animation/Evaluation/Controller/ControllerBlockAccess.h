#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"

#include <cstdint>

// Bounds-checked reads of a controller's records by index: null past the count or where the array is missing.
namespace controllerblocks {

inline const animation::LayerConstant* LayerAt(const animation::ControllerConstant& constant, uint32_t index)
{
    if (constant.m_LayerArray.IsNull() || index >= constant.m_LayerCount)
        return nullptr;
    return constant.m_LayerArray[index].Get();
}

inline const animation::StateMachineConstant* StateMachineAt(const animation::ControllerConstant& constant,
                                                             uint32_t index)
{
    if (constant.m_StateMachineArray.IsNull() || index >= constant.m_StateMachineCount)
        return nullptr;
    return constant.m_StateMachineArray[index].Get();
}

inline animation::StateMachineMemory* StateMachineMemoryAt(const animation::ControllerMemory& memory, uint32_t index)
{
    if (memory.m_StateMachineMemory.IsNull() || index >= memory.m_StateMachineCount)
        return nullptr;
    return memory.m_StateMachineMemory[index].Get();
}

} // namespace controllerblocks
