#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::vector<std::string> g_PlatformNames;
inline void RecordPlatformNames(std::vector<std::string> names)
{
    g_PlatformNames = std::move(names);
}

// A core/ES device on Mesa through the offscreen video driver; nothing of it may outlive the test.
class GfxDeviceGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        GetGpuCaps().Initialize();
        ResetGLContextVersionTable();
        UseCommandLine({});
        g_PlatformNames.clear();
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

    GfxDeviceGLES* m_Device = nullptr;
    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};
