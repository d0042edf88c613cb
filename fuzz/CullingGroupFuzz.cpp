// Drives culling groups with the arguments scripts pass, taken from the input: groups made and destroyed, sphere arrays
// of any floats, counts, erase indices, bounding distances, queries, targets, reference points, planes and cameras'
// passes, with event handlers that may destroy the group they hear. No count or index may reach past a state array or
// the script's spheres, a query may write only inside its result array, every band stays within the distances, events
// come in ascending order within the sphere count, and the registry's invariants hold after every step.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Culling/CullingGroupRegistry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr int kMaxGroups = 4;
constexpr size_t kMaxSpheres = 64;

struct FuzzGroup
{
    CullingGroup* group = nullptr;
    // The script's array: the group reads it in place.
    std::vector<Sphere> spheres;
};

CullingGroupRegistry* g_Registry = nullptr;
bool g_DestroyOnEvents = false;

void CheckEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    Check(count >= 0 && count <= group.GetSphereCount());
    for (int i = 0; i < count; ++i) {
        Check(events[i].index >= 0 && events[i].index < group.GetSphereCount());
        Check(i == 0 || events[i].index > events[i - 1].index);
        Check(group.GetSentState(events[i].index) == events[i].currentState);
    }
    if (g_DestroyOnEvents && count > 0)
        g_Registry->DestroyGroup(&group);
}

int32_t TakeInt(FuzzInput& input)
{
    const uint32_t high = static_cast<uint32_t>(input.TakeSize(0xFFFF));
    return static_cast<int32_t>(high << 16 | static_cast<uint32_t>(input.TakeSize(0xFFFF)));
}

float TakeFloat(FuzzInput& input)
{
    return std::bit_cast<float>(TakeInt(input));
}

// A small index, or now and then any number at all.
int32_t TakeIndex(FuzzInput& input)
{
    return input.TakeFlag() ? TakeInt(input) : static_cast<int32_t>(input.TakeSize(80)) - 8;
}

void CheckBands(const CullingGroup& group)
{
    if (group.GetThresholdCount() == 0)
        return;
    for (int i = 0; i < group.GetSphereCount(); ++i)
        Check((group.GetCurrentState(i) & kCullingGroupBandMask) <= group.GetThresholdCount());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    CullingGroupRegistry registry;
    g_Registry = &registry;
    registry.SetEventSender(&CheckEvents);
    std::array<FuzzGroup, kMaxGroups> groups;
    CameraCullingInput cameraInput;
    CameraCullingOutput output;
    for (int step = 0; step < 200 && input.RestSize() > 0; ++step) {
        FuzzGroup& slot = groups[input.TakeSize(kMaxGroups - 1)];
        const size_t operation = input.TakeSize(10);
        if (operation == 0 || !slot.group) {
            if (!slot.group)
                slot.group = registry.CreateGroup();
            continue;
        }
        CullingGroup& group = *slot.group;
        switch (operation) {
        case 1:
            registry.DestroyGroup(slot.group);
            slot = FuzzGroup();
            break;
        case 2: {
            std::vector<Sphere> spheres(input.TakeSize(kMaxSpheres));
            for (Sphere& sphere : spheres)
                sphere = Sphere(Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input)), TakeFloat(input));
            group.SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()), nullptr);
            slot.spheres.swap(spheres);
            break;
        }
        case 3:
            group.SetBoundingSphereCount(TakeIndex(input));
            break;
        case 4:
            group.EraseSwapBack(TakeIndex(input));
            break;
        case 5: {
            std::vector<float> distances(input.TakeSize(130));
            for (float& distance : distances)
                distance = input.TakeFlag() ? TakeFloat(input) : static_cast<float>(input.TakeSize(400));
            group.SetBoundingDistances(distances.empty() ? nullptr : distances.data(),
                                       static_cast<int>(distances.size()));
            break;
        }
        case 6: {
            std::vector<int32_t> results(input.TakeSize(8) + 2, -7);
            const int length = static_cast<int>(results.size()) - 2;
            const int first = TakeIndex(input);
            const bool withResults = input.TakeFlag();
            const int found =
                group.QueryIndices(input.TakeFlag(), TakeIndex(input), static_cast<int>(input.TakeSize(3)),
                                   withResults ? results.data() : nullptr, length, first);
            Check(found >= 0 && found <= group.GetSphereCount());
            Check(!withResults || found <= length);
            Check(results[static_cast<size_t>(length)] == -7 && results[static_cast<size_t>(length) + 1] == -7);
            for (int i = 0; withResults && i < found; ++i)
                Check(results[static_cast<size_t>(i)] >= first &&
                      results[static_cast<size_t>(i)] < group.GetSphereCount());
            break;
        }
        case 7:
            group.SetTargetCamera(static_cast<int>(input.TakeSize(3)));
            break;
        case 8:
            registry.SetEnabled(group, input.TakeFlag());
            break;
        case 9: {
            std::vector<Plane> planes(input.TakeSize(kMaxCullingPlanes));
            for (Plane& plane : planes)
                plane = Plane(Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input)), TakeFloat(input));
            SetCullingPlanes(cameraInput, planes.data(), static_cast<int>(planes.size()));
            g_DestroyOnEvents = input.TakeFlag();
            registry.CullForCamera(cameraInput, static_cast<int>(input.TakeSize(3)), output, JobTicket());
            g_DestroyOnEvents = false;
            // A group its own events destroyed is gone; every enabled one has its bands from this pass.
            for (FuzzGroup& other : groups)
                if (other.group && !registry.IsLive(other.group))
                    other = FuzzGroup();
            for (int i = 0; i < registry.GetEnabledCount(); ++i)
                CheckBands(*registry.GetEnabled(i));
            break;
        }
        default:
            group.SetDistanceReferencePoint(Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input)));
            break;
        }
        Check(registry.Validate());
    }
    g_Registry = nullptr;
    return 0;
}
