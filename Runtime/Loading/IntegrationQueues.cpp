#include "Runtime/Loading/IntegrationQueues.h"

#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

namespace {
constexpr int kAnimationClipClassID = 74;
constexpr int kTextureClassID = 27;
constexpr int kMeshClassID = 43;

int64_t MillisecondsSince(uint64_t start)
{
    return TicksToNanoseconds(static_cast<int64_t>(GetPerformanceTicks() - start)) / 1000000;
}

bool IntegratesAlone(const Object& object)
{
    const int classID = object.GetClassID();
    return IsDerivedFromClassID(classID, kAnimationClipClassID) || IsDerivedFromClassID(classID, kTextureClassID) ||
           IsDerivedFromClassID(classID, kMeshClassID);
}
} // namespace

void IntegrationQueues::QueueObjectForIntegration(Object& object, void* userData)
{
    IntegrationQueues& queues = *static_cast<IntegrationQueues*>(userData);
    const AsyncUploadFence fence = GetAsyncUploadManager().GetPendingFence(object);
    if (fence.IsPending())
        queues.m_Uploads.Push({fence, object.GetInstanceID()});
    else if (IntegratesAlone(object))
        queues.m_Objects.Push(object.GetInstanceID());
}

void IntegrationQueues::PushActivatingIDs()
{
    AssetFileManager* manager = GetAssetFileManager();
    if (!manager)
        return;
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    manager->ListActivatingIDs(instanceIDs);
    for (int instanceID : instanceIDs)
        m_Objects.Push(instanceID);
}

bool IntegrationQueues::Drain(int32_t budgetMilliseconds)
{
    AssetFileManager* manager = GetAssetFileManager();
    const uint64_t start = GetPerformanceTicks();
    int instanceID = 0;
    while (manager && MillisecondsSince(start) < budgetMilliseconds && m_Objects.Peek(instanceID)) {
        if (!manager->TryLockActivation())
            return false;
        // Releases the activation lock; an entry already integrated elsewhere is skipped.
        manager->IntegrateReadObject(instanceID);
        m_Objects.Pop();
    }
    UploadItem upload;
    while (manager && MillisecondsSince(start) < budgetMilliseconds && m_Uploads.Peek(upload)) {
        if (!GetAsyncUploadManager().IsFenceDone(upload.fence) || !manager->TryLockActivation())
            return false;
        manager->IntegrateReadObject(upload.instanceID);
        m_Uploads.Pop();
    }
    return m_Objects.IsEmpty() && m_Uploads.IsEmpty();
}

void IntegrationQueues::Clear()
{
    m_Objects.Clear();
    m_Uploads.Clear();
}
