#pragma once

#include "Runtime/Loading/LevelLoadHooks.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <string>
#include <vector>

// What the listener components and the level-load hooks saw.
inline std::vector<std::string> g_LevelLog;

// A component that logs the level-loaded message with its build index.
class LevelListener : public Component
{
public:
    static constexpr int kClassID = 323;
    LevelListener(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Component::Transfer(transfer); }

    static void RegisterClass() { RegisterDerivedClass<LevelListener, Component>("LevelListener", false); }
    static void InitializeClass()
    {
        RegisterMessageCallback(kClassID, kOnLevelWasLoaded, &LevelWasLoaded, kMessageParameterInt);
    }
    static void LevelWasLoaded(Component*, int, MessageData& data)
    {
        g_LevelLog.push_back("OnLevelWasLoaded " + std::to_string(data.value));
    }
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, LevelListener)

inline void LogCompleteLevelLoad()
{
    g_LevelLog.push_back("CompleteLevelLoad");
}
inline void LogDidLoadLevel()
{
    g_LevelLog.push_back("DidLoadLevel");
}
inline const LevelLoadHooks kLoggingLevelLoadHooks = {nullptr, &LogCompleteLevelLoad, &LogDidLoadLevel};

// The asset file manager's fixture with messages, the scene manager, the queue's scene loader and the
// level-load hooks installed; scene files are written with the data writer.
class SceneLoadTest : public AssetFileManagerTest
{
protected:
    void SetUp() override
    {
        g_LevelLog.clear();
        AssetFileManagerTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        CreateSceneManager();
        InstallQueueSceneLoader();
        SetLevelLoadHooks(&kLoggingLevelLoadHooks);
    }

    void TearDown() override
    {
        DestroyLoadOperationQueue();
        SetLevelLoadHooks(nullptr);
        RemoveQueueSceneLoader();
        DestroySceneManager();
        DestroyMessageHandler();
        AssetFileManagerTest::TearDown();
    }

    void RecordMoreClassCallbacks() override
    {
        RegisterClassCallbacks(LevelListener::kClassID, &LevelListener::RegisterClass, &LevelListener::InitializeClass,
                               nullptr, nullptr);
    }

    GameObject* MakeGameObject(const std::string& name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        Transform* transform = Make<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (parent)
            transform->SetParent(parent, kParentNoNotification);
        gameObject->SetActive(true);
        return gameObject;
    }

    // Root game objects named <prefix>0.. with one child each; the first root carries a LevelListener.
    void WriteScene(const std::string& name, const std::string& prefix, int roots, int64_t firstPathID = 1)
    {
        SerializedFileWriter writer(SerializedFileOptions{.typeTrees = false});
        int64_t pathID = firstPathID;
        for (int index = 0; index < roots; ++index) {
            GameObject* root = MakeGameObject(prefix + std::to_string(index));
            GameObject* child = MakeGameObject(prefix + std::to_string(index) + "child", root->QueryTransform());
            writer.AddObject(*root, pathID++);
            writer.AddObject(*root->QueryTransform(), pathID++);
            writer.AddObject(*child, pathID++);
            writer.AddObject(*child->QueryTransform(), pathID++);
            if (index == 0) {
                LevelListener* listener = Make<LevelListener>();
                root->AddComponentInternal(listener);
                writer.AddObject(*listener, pathID++);
            }
        }
        Write(writer, name);
    }

    // Its PreloadData at path ID 1 lists the asset at path ID 2.
    void WriteSharedAssets(const std::string& name, int32_t value)
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        PreloadData* preload = Make<PreloadData>();
        LinkAsset* asset = Make<LinkAsset>(value);
        preload->m_Assets.push_back(PPtr<Object>(asset));
        writer.AddObject(*preload, 1);
        writer.AddObject(*asset, 2);
        Write(writer, name);
    }

    Scene* LoadNow(const char* file, const char* shared, int buildIndex, int mode)
    {
        return GetSceneManager()->LoadSceneImmediately(EngineString(file), EngineString(file), EngineString(shared),
                                                       Hash128(), buildIndex, mode);
    }

    static std::vector<std::string> RootNames(const Scene& scene)
    {
        std::vector<std::string> names;
        scene.ForEachRoot([&names](Transform& root) { names.push_back(root.GetGameObject().GetName()); });
        return names;
    }

    static GameObject* FindGameObject(const std::string& name)
    {
        ObjectPtrArray gameObjects;
        FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
        for (Object* object : gameObjects)
            if (name == object->GetName())
                return static_cast<GameObject*>(object);
        return nullptr;
    }
};
