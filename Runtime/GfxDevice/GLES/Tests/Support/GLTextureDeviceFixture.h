#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <vector>

// The core device on Mesa with the texture-ID map it keeps its records in.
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

    // The texels of a level (all six faces of a cube, one after the other) as 8-bit RGBA.
    std::vector<uint8_t> ReadLevel(TextureID texture, int level, size_t texels)
    {
        std::vector<uint8_t> rgba(texels * 4, 0xEE);
        gl().glGetTextureImage(device->FindGLTexture(texture)->texture, level, GL_RGBA, GL_UNSIGNED_BYTE,
                               GLsizei(rgba.size()), rgba.data());
        return rgba;
    }

    GfxDeviceGLES* device = nullptr;
};
