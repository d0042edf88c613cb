#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A core/ES device on Mesa through the offscreen video driver; nothing of it may outlive the test. The platform
// names the device hands out at creation land in platformNames.
class GLDeviceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        GetGpuCaps().Initialize();
        ResetGLContextVersionTable();
        UseCommandLine({});
        platformNames.clear();
        RegisterGfxDeviceGLESCreators(&RecordPlatformNames);
    }

    void TearDown() override
    {
        DestroyDevice();
        ExpectNoGLContextLeft();
        UseCommandLine({});
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGLES() = m_SavedSection;
    }

    void UseCommandLine(const std::vector<const char*>& options)
    {
        m_CommandLine.Use(options);
        ResetGfxDeviceCommandLineValues();
        ReadGfxDeviceCommandLine();
    }

    GfxDeviceGLES* CreateDevice(GfxRendererKind kind)
    {
        m_Device = static_cast<GfxDeviceGLES*>(GetGfxDeviceCreator(kind)(kind, false));
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device)
            DeleteWithLabel(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    GLint Integer(GLenum name)
    {
        GLint value = -1;
        m_Device->GetApi().gl.glGetIntegerv(name, &value);
        return value;
    }

    static inline std::vector<std::string> platformNames;

    GfxDeviceGLES* m_Device = nullptr;

private:
    static void RecordPlatformNames(std::vector<std::string> names) { platformNames = std::move(names); }

    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};

// A core device made at set-up with the texture-ID map it keeps its records in; the device must free them all.
class GLTextureDeviceFixture : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        RunStartupCreateCallbacks(); // the report-once set
        ClearReportedMessagesOnce();
        TextureIdMap::Initialize();
        device = CreateDevice(kGfxRendererOpenGLCore);
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override
    {
        DestroyDevice();
        device = nullptr;
        EXPECT_EQ(TextureIdMap::Count(), 0u) << "the device frees its records";
        TextureIdMap::Uninitialize();
        GLDeviceFixture::TearDown();
    }

    GLEntryPoints& gl() { return device->GetApi().gl; }

    GfxDeviceGLES* device = nullptr;
};
