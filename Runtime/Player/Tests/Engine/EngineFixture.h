#pragma once

#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Tests/Support/PlayerMainThreadScope.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Everything the doubles below saw, in order.
inline std::vector<std::string> g_EngineLog;

inline void LogEvent(const std::string& entry)
{
    g_EngineLog.push_back(entry);
}

inline int CountEvents(const std::string& entry)
{
    int count = 0;
    for (const std::string& logged : g_EngineLog)
        count += logged == entry ? 1 : 0;
    return count;
}

// A device that records what the shell asks of it.
class RecordingShellDevice : public PlayerGraphicsDevice
{
public:
    bool Create(bool batchMode) override
    {
        LogEvent(batchMode ? "device create batch" : "device create");
        m_Exists = !failCreation;
        return m_Exists;
    }
    void Destroy() override
    {
        LogEvent("device destroy");
        m_Exists = false;
    }
    bool Exists() const override { return m_Exists; }
    int GetRendererKind() const override { return 4; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    bool RendersOnOtherThread() const override { return false; }
    int GetMaxVSyncCount() const override { return 4; }
    void FinishRendering() override { LogEvent("device finish rendering"); }
    void InvalidateState() override { LogEvent("device invalidate state"); }
    void ResetFrameStats() override { LogEvent("device reset frame stats"); }
    void BeginFrame() override { LogEvent("device begin frame"); }
    void EndFrame() override { LogEvent("device end frame"); }
    void PresentFrame() override { LogEvent("device present"); }
    void FinishAllBufferFillJobs() override {}
    void ResetDynamicGeometryForFrame() override { LogEvent("device reset dynamic geometry"); }
    EngineString CheckGpuRequirements() override { return EngineString(gpuShortfall.c_str()); }

    bool failCreation = false;
    std::string gpuShortfall;

private:
    bool m_Exists = false;
};

// A component that reports the application messages it receives and can cancel a quit.
class ApplicationListener : public Component
{
public:
    static constexpr int kClassID = 320;
    ApplicationListener(int label, ObjectCreationMode mode) : Component(label, mode) {}
    ~ApplicationListener() override
    {
        if (onDestroy)
            onDestroy();
    }
    int GetClassIDVirtual() const override { return kClassID; }

    static void RegisterClass() { RegisterDerivedClass<ApplicationListener, Component>("ApplicationListener", false); }
    static void InitializeClass()
    {
        RegisterMessageCallback(kClassID, kOnApplicationPause, &OnPause, kMessageParameterBool);
        RegisterMessageCallback(kClassID, kOnApplicationFocus, &OnFocus, kMessageParameterBool);
        RegisterMessageCallback(kClassID, kOnApplicationQuit, &OnQuit, 0);
    }

    static inline bool s_CancelQuit = false;
    void (*onDestroy)() = nullptr;

private:
    static void OnPause(Component*, int, MessageData& data)
    {
        LogEvent(data.GetBool() ? "OnApplicationPause true" : "OnApplicationPause false");
    }
    static void OnFocus(Component*, int, MessageData& data)
    {
        LogEvent(data.GetBool() ? "OnApplicationFocus true" : "OnApplicationFocus false");
    }
    static void OnQuit(Component*, int, MessageData&)
    {
        LogEvent("OnApplicationQuit");
        if (s_CancelQuit)
            GetInputManager()->SetShouldQuit(false);
    }
};

// An asset that says when it goes.
class RecordingAsset : public NamedObject
{
public:
    static constexpr int kClassID = 321;
    RecordingAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~RecordingAsset() override { LogEvent(std::string("destroy ") + GetName()); }
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<RecordingAsset, NamedObject>("RecordingAsset", false); }
};

inline void RegisterEngineTestClasses()
{
    RegisterClassCallbacks(ApplicationListener::kClassID, &ApplicationListener::RegisterClass,
                           &ApplicationListener::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(RecordingAsset::kClassID, &RecordingAsset::RegisterClass, nullptr, nullptr, nullptr);
}

// One engine life per test: the main thread set up, the engine's two halves started on a copy of the sample game's
// data, all shut down again at the end.
class PlayerEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_EngineLog.clear();
        ApplicationListener::s_CancelQuit = false;
        char pattern[] = "/tmp/orbel-engine-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"})
            std::filesystem::copy_file(std::filesystem::path(ORBEL_SAMPLE_DATA) / file, m_Folder / file);

        SetUpPlayerMainThread();
        SetPlayerGraphicsDevice(&m_Device);
        PlayerEngineHooks hooks;
        hooks.registerClassCallbacks = &RegisterEngineTestClasses;
        SetPlayerEngineHooks(hooks);
        GetPlayerShellState() = PlayerShellState();
        GetPlayerShellState().batchMode = true;
        ResetPlayerLoopState();
    }

    void TearDown() override
    {
        PlayerShutdown();
        DestroyAssetFileManager();
        SetPlayerGraphicsDevice(nullptr);
        SetPlayerEngineHooks(PlayerEngineHooks());
        // Tests that open the player's window register its class.
        UnregisterWindowClass(kPlayerWindowClass);
        ResetMessageQueue();
        TearDownPlayerMainThread();
        std::filesystem::remove_all(m_Folder);
    }

    bool StartEngine()
    {
        const EngineString folder(m_Folder.c_str());
        return PlayerInitEngineNoGraphics(folder, folder) && PlayerInitEngineGraphics(false);
    }

    // An active game object with a transform and a listener.
    GameObject* MakeListeningGameObject(const char* name)
    {
        auto* gameObject = static_cast<GameObject*>(
            ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(static_cast<Component*>(
            ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default)));
        gameObject->AddComponentInternal(static_cast<Component*>(
            ProduceObject(ApplicationListener::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default)));
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        gameObject->Activate();
        return gameObject;
    }

    std::filesystem::path m_Folder;
    RecordingShellDevice m_Device;
};
