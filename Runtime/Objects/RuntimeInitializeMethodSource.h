#pragma once

#include <cstdint>
#include <vector>

// The stored start-up methods as the scripting runtime reads them: four run orders of method indices and the
// names an index leads to. The settings manager that holds them installs itself with
// SetRuntimeInitializeMethodSource; without one there is nothing to run.
struct RuntimeInitializeMethodName
{
    const char* assembly = nullptr;
    const char* nameSpace = nullptr;
    const char* className = nullptr;
    const char* methodName = nullptr;
};

class RuntimeInitializeMethodSource
{
public:
    enum Order : int
    {
        kBeforeSceneEngine,
        kAfterSceneEngine,
        kBeforeScene,
        kAfterScene,
    };

    virtual ~RuntimeInitializeMethodSource() = default;
    virtual std::vector<int32_t> CopyOrder(Order order) const = 0;
    // The names of one method; false when an index on the way leads outside its list (stored data is outside input).
    virtual bool ResolveMethod(int32_t methodIndex, RuntimeInitializeMethodName& out) const = 0;
};

void SetRuntimeInitializeMethodSource(const RuntimeInitializeMethodSource* source);
const RuntimeInitializeMethodSource* GetRuntimeInitializeMethodSource();
