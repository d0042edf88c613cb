#pragma once

// The callbacks a test hands the kit: an allocator with the kit's 16-byte alignment that counts its blocks, a
// recorder of kit reports, a dispatcher that runs every task at once on the submitting thread and a completion task
// that notes it ran.
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kit_test_support {
class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        ++total;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* block) override
    {
        if (block)
            --live;
        std::free(block);
    }
    int live = 0;
    int total = 0;
};

class RecordingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        reports.push_back(std::to_string(code) + " " + message);
    }
    std::vector<std::string> reports;
};

// Runs every task at once on the submitting thread.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

struct Done : PxLightCpuTask
{
    bool done = false;
    void run() override { done = true; }
    const char* getName() const override { return "done"; }
};
} // namespace kit_test_support
