#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <algorithm>

class Object;

// Progress of a batch load: each step counts one item and writes scale x done / total (1 when there are no
// items) where the caller looks; the callbacks see every object read.
struct ProgressTracker
{
    using Callback = void (*)(Object& object, void* userData);
    struct CallbackEntry
    {
        Callback function;
        void* userData;
    };

    float* output = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<CallbackEntry> callbacks;

    void Step()
    {
        done = std::min(done + 1.0f, total);
        if (output)
            *output = total == 0.0f ? 1.0f : scale * done / total;
    }
    void ObjectRead(Object& object) const
    {
        for (const CallbackEntry& entry : callbacks)
            entry.function(object, entry.userData);
    }
};
