#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <vector>

// The core device on Mesa, created through its creator, with the texture-ID map it keeps its records in.
class GLDeviceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        GetGpuCaps().Initialize();
        ResetGLContextVersionTable();
        m_CommandLine.Use({});
        ResetGfxDeviceCommandLineValues();
        ReadGfxDeviceCommandLine();
        RunStartupCreateCallbacks(); // the report-once set
        ClearReportedMessagesOnce();
        TextureIdMap::Initialize();
        RegisterGfxDeviceGLESCreators(nullptr);
        device = static_cast<GfxDeviceGLES*>(GetGfxDeviceCreator(kGfxRendererOpenGLCore)(kGfxRendererOpenGLCore, false));
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override
    {
        if (device != nullptr)
            DeleteWithLabel(device, kMemGfxDevice);
        EXPECT_EQ(TextureIdMap::Count(), 0u) << "the device frees its records";
        TextureIdMap::Uninitialize();
        ExpectNoGLContextLeft();
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGLES() = m_SavedSection;
    }

    GLEntryPoints& gl() { return device->GetApi().gl; }

    // The texels of a level (all six faces of a cube, one after the other) as 8-bit RGBA.
    std::vector<uint8_t> ReadLevel(TextureID texture, int level, size_t texels)
    {
        std::vector<uint8_t> rgba(texels * 4, 0xEE);
        gl().glGetTextureImage(device->FindGLTexture(texture)->texture, level, GL_RGBA, GL_UNSIGNED_BYTE,
                               GLsizei(rgba.size()), rgba.data());
        return rgba;
    }

    GfxDeviceGLES* device = nullptr;
    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};

