// Reads the start-up method manager from arbitrary bytes in both byte orders and resolves every index of its four
// run orders to the names a run would look up (no managed runtime): no index may lead outside its list.
#include "FuzzSupport.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
void ResolveEveryOrder(Object& object)
{
    const RuntimeInitializeOnLoadManager& manager = static_cast<RuntimeInitializeOnLoadManager&>(object);
    size_t characters = 0;
    for (int order = RuntimeInitializeMethodSource::kBeforeSceneEngine;
         order <= RuntimeInitializeMethodSource::kAfterScene; ++order) {
        for (int32_t index : manager.CopyOrder(static_cast<RuntimeInitializeMethodSource::Order>(order))) {
            RuntimeInitializeMethodName name;
            if (!manager.ResolveMethod(index, name))
                continue;
            characters += std::strlen(name.assembly) + std::strlen(name.nameSpace) + std::strlen(name.className) +
                          std::strlen(name.methodName);
        }
    }
    // Keeps the reads from being optimised away.
    volatile size_t keep = characters;
    (void)keep;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPlayerClassCallbacks);
    ReadObjectInBothByteOrders(RuntimeInitializeOnLoadManager::kClassID, data, size, ResolveEveryOrder);
    return 0;
}
