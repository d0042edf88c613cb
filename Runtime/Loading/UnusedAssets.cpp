#include "Runtime/Loading/UnusedAssets.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UnusedAssetCollector.h"
#include "Runtime/Serialize/ClassIDs.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <algorithm>

namespace {
const UnusedAssetsScripting* g_UnusedAssetsScripting = nullptr;

constexpr uint32_t kClassIDBits = (1u << 29) - 1;
constexpr uint32_t kMarkedBit = 1u << 29;
constexpr uint32_t kStoredBit = 1u << 30;
constexpr uint32_t kKeptBit = 1u << 31;
// Hide flag 32 keeps an object alive.
constexpr int kDontUnloadHideFlag = 32;
constexpr uint32_t kVisitFlags = 0x2002000;
constexpr int kLastMarkedManagerSlot = 22;

// Marked, never followed: their references are not worth a visit.
constexpr int kNeverFollowedClassIDs[] = {27, 28, 43, 78, 84, 89, 115, 117, 142, 147, 149, 150, 158, 171};

bool IsNeverFollowed(uint32_t state)
{
    const int classID = static_cast<int>(state & kClassIDBits);
    for (int never : kNeverFollowedClassIDs)
        if (classID == never)
            return true;
    return false;
}

double SecondsSince(uint64_t start)
{
    const int64_t nanoseconds = TicksToNanoseconds(static_cast<int64_t>(GetPerformanceTicks() - start));
    return static_cast<double>(static_cast<float>(static_cast<double>(nanoseconds) * 1e-9));
}

struct IDIndex
{
    int instanceID;
    int index;
    bool operator<(const IDIndex& other) const { return instanceID < other.instanceID; }
};

struct ObjectMappingEntry
{
    Object* object;
    uint32_t state;
};

class Collector : public UnusedAssetCollector, public GenerateIDFunctor
{
public:
    explicit Collector(bool includeManaged)
        : m_Mapping(kMemTempAlloc), m_Roots(kMemTempAlloc), m_IDs(kMemTempAlloc), m_Stack(kMemTempAlloc),
          m_ManagedWalk(includeManaged && g_UnusedAssetsScripting && g_UnusedAssetsScripting->begin),
          m_WrappersAreRoots(includeManaged && !m_ManagedWalk)
    {
    }

    void FindLiveObjects()
    {
        ObjectPtrArray all(kMemTempAlloc);
        FindObjectsOfClass(Object::kClassID, all, false);
        m_Mapping.reserve(all.size());
        for (Object* object : all) {
            uint32_t state = static_cast<uint32_t>(object->GetClassID()) & kClassIDBits;
            if (object->IsPersistent())
                state |= kStoredBit;
            if ((object->GetHideFlags() & kDontUnloadHideFlag) != 0 ||
                (m_WrappersAreRoots && object->GetManagedObject() != nullptr))
                state |= kKeptBit;
            m_Mapping.push_back({object, state});
        }
        size_t index = 0;
        while (index < m_Mapping.size()) {
            ObjectMappingEntry& entry = m_Mapping[index];
            const int classID = static_cast<int>(entry.state & kClassIDBits);
            const bool kept = (entry.state & kKeptBit) != 0;
            bool remove = false;
            bool root = kept;
            if ((entry.state & kStoredBit) == 0) {
                if (classID == GameObject::kClassID || classID == Transform::kClassID)
                    remove = true;
                else if (classID == kMonoBehaviourClassID)
                    root = kept || static_cast<Component*>(entry.object)->GetGameObjectPtr() != nullptr;
                else if (IsDerivedFromClassID(classID, Component::kClassID))
                    root = true;
                else if (classID == kAssetBundleClassID)
                    remove = true;
            } else if (classID == kAssetBundleClassID) {
                remove = true;
            }
            if (remove) {
                // The last entry has not been looked at yet: it takes this place and is looked at next.
                entry = m_Mapping.back();
                m_Mapping.pop_back();
                continue;
            }
            if (root)
                MarkIndex(index, m_Roots);
            ++index;
        }
    }

    void CreateObjectMapping()
    {
        m_IDs.reserve(m_Mapping.size());
        for (size_t index = 0; index < m_Mapping.size(); ++index)
            if ((m_Mapping[index].state & kMarkedBit) == 0)
                m_IDs.push_back({m_Mapping[index].object->GetInstanceID(), static_cast<int>(index)});
        std::sort(m_IDs.begin(), m_IDs.end());
        m_Stack.reserve(m_Mapping.size());
    }

    void MarkObjects()
    {
        const ManagerContext& context = ManagerContext::Get();
        for (int slot = 0; slot <= kLastMarkedManagerSlot; ++slot)
            if (Object* manager = context.GetManager(slot))
                MarkID(manager->GetInstanceID(), m_Roots);
        if (m_ManagedWalk)
            m_ManagedState = g_UnusedAssetsScripting->begin(static_cast<int>(m_Mapping.size()), &MarkManaged, this);
        m_RootCountdown = static_cast<int>(m_Roots.size());
        EngineEventCallbacks::Get().markUnusedAssets.Invoke(
            static_cast<void*>(static_cast<UnusedAssetCollector*>(this)));
        if (m_ManagedWalk && g_UnusedAssetsScripting->fromStatics)
            g_UnusedAssetsScripting->fromStatics(m_ManagedState);
        Traverse();
        if (m_ManagedWalk && g_UnusedAssetsScripting->end)
            g_UnusedAssetsScripting->end(m_ManagedState);
    }

    void CollectUnmarked(dynamic_array<int>& all, dynamic_array<int>& behaviours) const
    {
        for (const ObjectMappingEntry& entry : m_Mapping) {
            if ((entry.state & kMarkedBit) != 0)
                continue;
            all.push_back(entry.object->GetInstanceID());
            if ((entry.state & kClassIDBits) == kMonoBehaviourClassID)
                behaviours.push_back(entry.object->GetInstanceID());
        }
    }

    // UnusedAssetCollector: root callbacks and visitors.
    void MarkInstanceID(int instanceID) override { MarkID(instanceID, m_Stack); }
    // GenerateIDFunctor: every reference an object holds.
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        MarkID(instanceID, m_Stack);
        return instanceID;
    }

private:
    void MarkIndex(size_t index, dynamic_array<int>& into)
    {
        m_Mapping[index].state |= kMarkedBit;
        if (!IsNeverFollowed(m_Mapping[index].state))
            into.push_back(static_cast<int>(index));
    }

    void MarkID(int instanceID, dynamic_array<int>& into)
    {
        if (instanceID == 0)
            return;
        auto found = std::lower_bound(m_IDs.begin(), m_IDs.end(), IDIndex{instanceID, 0});
        if (found == m_IDs.end() || found->instanceID != instanceID)
            return;
        if ((m_Mapping[static_cast<size_t>(found->index)].state & kMarkedBit) == 0)
            MarkIndex(static_cast<size_t>(found->index), into);
    }

    static void MarkManaged(const int* instanceIDs, int count, void* self)
    {
        Collector& collector = *static_cast<Collector*>(self);
        for (int index = 0; index < count; ++index)
            collector.MarkID(instanceIDs[index], collector.m_Stack);
    }

    void Traverse()
    {
        for (;;) {
            const int next = --m_RootCountdown;
            if (next < 0)
                break;
            Process(static_cast<size_t>(m_Roots[static_cast<size_t>(next)]));
            while (!m_Stack.empty()) {
                const int index = m_Stack.back();
                m_Stack.pop_back();
                Process(static_cast<size_t>(index));
            }
        }
    }

    void Process(size_t index)
    {
        Object& object = *m_Mapping[index].object;
        ReferenceRemapTransfer transfer(kVisitFlags, false, this);
        object.VirtualTransferVisitPPtrs(transfer);
        if (m_ManagedWalk && (m_Mapping[index].state & kClassIDBits) == kMonoBehaviourClassID &&
            g_UnusedAssetsScripting->fromRoot)
            g_UnusedAssetsScripting->fromRoot(m_ManagedState, object);
    }

    dynamic_array<ObjectMappingEntry> m_Mapping;
    dynamic_array<int> m_Roots;
    dynamic_array<IDIndex> m_IDs;
    dynamic_array<int> m_Stack;
    int m_RootCountdown = 0;
    bool m_ManagedWalk;
    bool m_WrappersAreRoots;
    void* m_ManagedState = nullptr;
};
} // namespace

void SetUnusedAssetsScripting(const UnusedAssetsScripting* scripting)
{
    g_UnusedAssetsScripting = scripting;
}

void UnloadUnusedAssets(bool includeManaged)
{
    const uint64_t start = GetPerformanceTicks();
    const int countAtStart = static_cast<int>(InstanceIDMap::GetObjectCount());
    Collector collector(includeManaged);

    uint64_t phase = GetPerformanceTicks();
    collector.FindLiveObjects();
    const double findLive = SecondsSince(phase);

    phase = GetPerformanceTicks();
    collector.CreateObjectMapping();
    const double createMapping = SecondsSince(phase);

    phase = GetPerformanceTicks();
    collector.MarkObjects();
    const double mark = SecondsSince(phase);

    if (static_cast<int>(InstanceIDMap::GetObjectCount()) != countAtStart)
        ORBEL_ERROR("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    phase = GetPerformanceTicks();
    dynamic_array<int> unmarked(kMemTempAlloc);
    dynamic_array<int> behaviours(kMemTempAlloc);
    collector.CollectUnmarked(unmarked, behaviours);
    if (g_UnusedAssetsScripting && g_UnusedAssetsScripting->teardownBehaviour)
        for (int instanceID : behaviours)
            if (Object* behaviour = FindObjectInInstanceIDMap(instanceID))
                g_UnusedAssetsScripting->teardownBehaviour(*behaviour);
    DeleteObjectsInBatches(unmarked.data(), static_cast<int>(unmarked.size()));
    const double deleteObjects = SecondsSince(phase);

    const int countNow = static_cast<int>(InstanceIDMap::GetObjectCount());
    PrintToLog("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
               countAtStart - countNow, countNow);
    PrintToLog("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
               "%f ms)\n\n",
               SecondsSince(start) * 1000.0, findLive * 1000.0, createMapping * 1000.0, mark * 1000.0,
               deleteObjects * 1000.0);
}
