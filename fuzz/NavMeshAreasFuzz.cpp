// Reads the navigation areas (class 126) from arbitrary bytes in both byte orders, then looks every area up by its
// name and reads every cost, in range and just outside it. Whatever was read, there are 32 areas, each name finds
// an area no later than its own, area 0 is never called "Default", and the areas write back.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavigationModule.h"

#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ExerciseAreas(NavMeshAreas& areas)
{
    for (int index = 0; index < NavMeshAreas::kAreaCount; ++index) {
        const int found = areas.GetAreaFromName(areas.GetArea(index).name);
        Check(found >= 0 && found <= index);
        areas.GetAreaCost(index);
    }
    const EngineString& first = areas.GetArea(0).name;
    Check(!(first.size() == 7 && std::memcmp(first.data(), "Default", 7) == 0));
    Check(areas.GetAreaCost(NavMeshAreas::kAreaCount) == 0.0f);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToBuffer(areas, written));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterNavigationClassCallbacks);
    ReadObjectInBothByteOrders<NavMeshAreas>(NavMeshAreas::kClassID, data, size, ExerciseAreas);
    return 0;
}
