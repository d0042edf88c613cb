#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Loading/IntegrationQueues.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/SerializedFile/ProgressTracker.h"

class Scene;

// Loads a list of stored objects: read on the loading thread, integrated one by one on the main thread.
class ObjectBatchLoadOperation : public QueuedLoadOperation
{
public:
    explicit ObjectBatchLoadOperation(const int* instanceIDs = nullptr, size_t count = 0);

    // The objects stored under a path of the game's Resources folders (every one for an empty path) with their
    // dependencies. Nothing to load: done at once and never queued; otherwise queued. One reference for the
    // caller.
    static ObjectBatchLoadOperation* CreateForResources(const EngineString& path);

    void RunOnLoadingThread() override;
    bool IntegrateStep(int32_t budgetMilliseconds) override;
    void FinishOnMainThread() override;

    dynamic_array<int>& GetInstanceIDs() { return m_InstanceIDs; }
    // Loading thread: publishes the progress the tracker wrote.
    void SyncTrackedProgress();

protected:
    bool DrainQueues(int32_t budgetMilliseconds);
    // A tracker that writes the progress (scaled to 0.9) and queues each object read for integration.
    void SetUpTracker(ProgressTracker& tracker, float total);

    dynamic_array<int> m_InstanceIDs;
    IntegrationQueues m_Queues;
    float m_TrackedProgress = 0.0f;
};

// Loads a scene's file with its shared-assets file and activates the scene as its load mode says: 0 replaces
// the loaded scenes, 1 joins them, 2 is the player's first scene (replaces, no message).
class SceneFileLoadOperation : public ObjectBatchLoadOperation
{
public:
    SceneFileLoadOperation(Scene& scene, const EngineString& scenePath, int loadMode, bool immediate);
    // A scene still loading is taken out of the scene manager.
    ~SceneFileLoadOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow, std::memory_order_relaxed); }
    void RunOnLoadingThread() override;
    bool IntegrateStep(int32_t budgetMilliseconds) override;
    void FinishOnMainThread() override;
    bool NeedsImmediateCompletion() override { return m_Immediate; }

    Scene* GetScene() const { return m_Scene; }
    // The scene file could not be read; the operation finishes without activating anything.
    bool HasFailed() const { return m_Failed; }

private:
    bool ReadSceneFile();
    // The read objects of a scene that will never be activated belong to nobody else.
    void DiscardAwakeQueue();
    void ReplaceSceneObjects(bool sendLevelLoaded);
    void AwakeSceneObjects();

    Scene* m_Scene;
    EngineString m_ScenePath;
    // Copied on the main thread: the loading thread never touches the scene record.
    EngineString m_SharedAssetsPath;
    AwakeFromLoadQueue m_AwakeQueue;
    int m_LoadMode;
    std::atomic<bool> m_AllowActivation{true};
    bool m_DelayedOnce = false;
    bool m_Immediate;
    bool m_Failed = false;
};

// Closes idle files on the loading thread, then collects the unused assets on the main thread.
class UnusedAssetsSweepOperation : public QueuedLoadOperation
{
public:
    explicit UnusedAssetsSweepOperation(bool includeManaged) : m_IncludeManaged(includeManaged) {}

    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;
    bool ThreadMayProceed() override { return false; }

private:
    bool m_IncludeManaged;
};

// Queues a sweep and hands it to the caller with the caller's reference.
UnusedAssetsSweepOperation* QueueUnusedAssetsSweep(bool includeManaged);

// Installs the scene manager's loader over the one load queue; Remove takes it out again.
void InstallQueueSceneLoader();
void RemoveQueueSceneLoader();
