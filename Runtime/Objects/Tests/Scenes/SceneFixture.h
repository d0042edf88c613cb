#pragma once

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/SceneLoader.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the doubles and callbacks below saw, in order.
inline std::vector<std::string> g_SceneLog;

// A level manager under the render settings' name and slot that logs its reset and awake.
class TestRenderSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 104;
    TestRenderSettings(int label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override { g_SceneLog.push_back("RenderSettings:reset"); }
    void AwakeAfterLoad(int mode) override { g_SceneLog.push_back("RenderSettings:awake " + std::to_string(mode)); }
    static void RegisterClass() { RegisterDerivedClass<TestRenderSettings, LevelGameManager>("RenderSettings", false); }
};

// The build's scene list.
class BuildSceneList : public BuildSettingsQuery
{
public:
    int GetSceneCount() const override { return static_cast<int>(scenes.size()); }
    EngineString GetScenePath(int index) const override { return EngineString(scenes[index].c_str()); }
    EngineString GetLevelFileName(int index) const override { return FormatString("level%d", index); }
    int FindSceneIndex(const EngineString& name) const override
    {
        for (size_t index = 0; index < scenes.size(); ++index) {
            const EngineString path(scenes[index].c_str());
            if (CompareIgnoreCase(StripPathNameExtension(path).c_str(), name.c_str()) == 0 ||
                CompareIgnoreCase(StripPathNameExtension(GetLastPathNameComponent(path)).c_str(), name.c_str()) == 0)
                return static_cast<int>(index);
        }
        return -1;
    }

    std::vector<std::string> scenes;
};

// Load operations that play the main-thread finish of a scene load when the queue runs: the scene is put on
// the loading stack, the objects that makeObjects produces are queued, the level managers collected (and made
// current unless the load mode is 1 or 5), everything is woken and the scene's integration ends.
class TestSceneLoader : public SceneLoader
{
public:
    // A real operation; its lifetime is counted here so tests can see when the loader would destroy it.
    struct Operation : AsyncOperation
    {
        bool IsDone() const override { return done; }
        float GetProgress() const override { return done ? 1.0f : 0.0f; }

        bool done = false;
        Scene* scene = nullptr;
        std::string levelFilePath;
        int loadMode = 0;
        bool flag = false;
        bool unloadsAssets = false;
        int references = 1;
        bool destroyed = false;
    };

    AsyncOperation* CreateLoadSceneOperation(Scene& scene, const EngineString& levelFilePath, int loadMode,
                                             bool flag) override
    {
        g_SceneLog.push_back("create load " + std::string(levelFilePath.c_str()) + " mode " + std::to_string(loadMode) +
                            (flag ? " flag" : ""));
        operations.push_back(std::make_unique<Operation>());
        Operation& operation = *operations.back();
        operation.scene = &scene;
        operation.levelFilePath = levelFilePath.c_str();
        operation.loadMode = loadMode;
        operation.flag = flag;
        return Handle(operation);
    }
    AsyncOperation* CreateUnloadUnusedAssetsOperation(bool) override
    {
        g_SceneLog.push_back("create unload unused");
        operations.push_back(std::make_unique<Operation>());
        operations.back()->unloadsAssets = true;
        return Handle(*operations.back());
    }
    void QueueOperation(AsyncOperation& handle) override
    {
        Operation& operation = From(handle);
        ++operation.references;
        queue.push_back(&operation);
    }
    void RunQueueUntilEmpty() override
    {
        while (!queue.empty()) {
            Operation& operation = *queue.front();
            queue.erase(queue.begin());
            if (!operation.unloadsAssets && !failLoads)
                Finish(operation);
            operation.done = true;
            Release(operation);
        }
    }
    void ReleaseOperation(AsyncOperation& handle) override { Release(From(handle)); }

    int LiveOperations() const
    {
        int live = 0;
        for (const auto& operation : operations)
            live += operation->destroyed ? 0 : 1;
        return live;
    }

    std::vector<std::unique_ptr<Operation>> operations;
    std::vector<Operation*> queue;
    // Produces the objects of a scene's files; they are queued for the awake.
    std::function<void(AwakeFromLoadQueue&)> makeObjects;
    // Runs while the scene is on the loading stack, before the objects wake.
    std::function<void(Scene&)> duringIntegration;
    bool failLoads = false;

private:
    static AsyncOperation* Handle(Operation& operation) { return &operation; }
    static Operation& From(AsyncOperation& handle) { return static_cast<Operation&>(handle); }

    void Finish(Operation& operation)
    {
        SceneManager& manager = *GetSceneManager();
        Scene& scene = *operation.scene;
        manager.BeginSceneIntegration(scene);
        AwakeFromLoadQueue objects(kMemTempAlloc);
        if (makeObjects)
            makeObjects(objects);
        scene.CollectLevelManagers(objects);
        if (operation.loadMode != 1 && operation.loadMode != 5)
            scene.SetManagersInContext();
        if (duringIntegration)
            duringIntegration(scene);
        objects.AwakeAll(kAwakeAfterReset, true);
        manager.EndSceneIntegration();
    }

    void Release(Operation& operation)
    {
        if (--operation.references > 0 || operation.destroyed)
            return;
        operation.destroyed = true;
        if (operation.scene && operation.scene->GetLoadState() == kSceneLoading)
            GetSceneManager()->RemoveScene(*operation.scene);
    }
};

inline void LogActiveSceneChanged(Scene* previous, Scene* next)
{
    g_SceneLog.push_back(std::string("active ") + (previous ? previous->GetName().c_str() : "-") + " -> " +
                        next->GetName().c_str());
}

inline void LogSceneUnloading(Scene* scene)
{
    g_SceneLog.push_back("unloading " + std::string(scene->GetName().c_str()));
}

// A fresh object model with the scene manager made by its start-up entry's callback, the doubles installed
// and the scene callbacks logged.
class SceneTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_SceneLog.clear();
        RegisterClassCallbacks(TestRenderSettings::kClassID, &TestRenderSettings::RegisterClass, nullptr, nullptr,
                               nullptr);
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        CreateSceneManager();
        SetSceneLoader(&m_Loader);
        SetBuildSettingsQuery(&m_BuildSettings);
        EngineEventCallbacks::Get().activeSceneChanged.Register(&LogActiveSceneChanged);
        EngineEventCallbacks::Get().sceneUnloading.Register(&LogSceneUnloading);
    }

    void TearDown() override
    {
        EngineEventCallbacks::Get().activeSceneChanged.Unregister(&LogActiveSceneChanged);
        EngineEventCallbacks::Get().sceneUnloading.Unregister(&LogSceneUnloading);
        SetBuildSettingsQuery(nullptr);
        SetSceneLoader(nullptr);
        DestroySceneManager();
        ObjectModelTest::TearDown();
    }

    SceneManager& Manager() { return *GetSceneManager(); }

    // A loaded scene made through the loader, named after its path.
    Scene* LoadScene(const char* path, int buildIndex = -1, int loadMode = kLoadSceneAdditive)
    {
        return Manager().LoadSceneImmediately(path, "level", "", Hash128(), buildIndex, loadMode);
    }

    // A named, active game object with a transform, under the parent when given.
    GameObject* MakeGameObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (parent)
            transform->SetParent(parent, kParentNoNotification);
        gameObject->Activate();
        return gameObject;
    }

    static std::vector<std::string> RootNames(const Scene& scene)
    {
        std::vector<std::string> names;
        scene.ForEachRoot([&names](Transform& root) { names.push_back(root.GetGameObject().GetName()); });
        return names;
    }

    TestSceneLoader m_Loader;
    BuildSceneList m_BuildSettings;
};
