#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The object model with the texture classes registered and a recording device installed (capabilities: every
// format, full non-power-of-two support, 4096 texels).
class TextureTest : public testing::Test
{
protected:
    static GpuCaps MakeCaps()
    {
        GpuCaps caps;
        caps.Initialize();
        caps.maxTextureSize = 4096;
        caps.maxCubeMapSize = 4096;
        caps.npot = 2;
        caps.has3DTexture = true;
        caps.hasS3TCCompression = true;
        caps.maxAnisoLevel = 16;
        for (uint8_t& supported : caps.supportsTextureFormat)
            supported = 1;
        return caps;
    }

    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterAllClasses();
        RegisterExtraClasses();
        RegisterAllClasses();
        SetGfxDevice(&m_Device);
        InstallTextureDeviceExternals();
    }

    void TearDown() override
    {
        // By ID: deleting one object may delete others it owns (terrain data its generated maps).
        InstanceIDArray remaining;
        FindObjectIDsOfClass(Object::kClassID, remaining, false);
        for (int id : remaining)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DeleteObjectKeepFileRecord(object);
        RemoveTextureDeviceExternals();
        SetGfxDevice(nullptr);
        ManagerContext::Get().ClearAtStart();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
    }

    virtual void RegisterExtraClasses() {}

    template <typename T> T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    }

    // The recorded calls whose text starts with the prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : m_Device.GetCalls())
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }

    GpuCaps m_Caps = MakeCaps();
    RecordingGfxDevice m_Device{&m_Caps};
};
