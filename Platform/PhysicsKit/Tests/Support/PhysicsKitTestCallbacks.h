#pragma once

// The callbacks a test hands the kit: an allocator with the kit's 16-byte alignment and a dispatcher that runs every
// task at once on the submitting thread.
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdlib>

class AlignedTestAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* block) override { std::free(block); }
};

class InlineTestDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};
