#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <new>

// A module's interface object lives under the module's memory label: made and published through its slot's setter
// at module initialisation (null published when memory runs out), unpublished and freed at the module's clean-up.
template <typename Implementation, typename Interface> void PublishModuleInterface(void (*publish)(Interface*), int label)
{
    void* block = AllocateWithLabel(sizeof(Implementation), label, 16, "", __LINE__);
    publish(block ? new (block) Implementation() : nullptr);
}

template <typename Interface>
void WithdrawModuleInterface(Interface* (*published)(), void (*publish)(Interface*), int label)
{
    Interface* module = published();
    publish(nullptr);
    if (!module)
        return;
    module->~Interface();
    FreeWithLabel(module, label);
}
