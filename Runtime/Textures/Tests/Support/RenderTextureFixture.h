#pragma once

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"

// The texture fixture with render-texture capabilities (every format, 2 and 4 samples but not 8, cube and
// volume targets, device-made mips), a real back buffer and the render-texture device entries installed.
class RenderTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GpuCaps& caps = GetGpuCaps();
        caps.maxRenderTextureSize = 4096;
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        caps.hasRenderTo3D = true;
        caps.hasAutoMipMapGeneration = true;
        caps.maxMRTs = 4;
        for (uint8_t& supported : caps.supportsRenderTextureFormat)
            supported = 1;
        const uint32_t samples = (1u << 1) | (1u << 2) | (1u << 4);
        for (uint32_t& mask : caps.supportedMSAASamples)
            mask = samples;
        caps.supportedMSAASamplesGeneral = samples;
        caps.supportedMSAASamplesDepth16 = samples;
        caps.supportedMSAASamplesDepth24 = samples;
        caps.hasMultiSampledRenderTextures = true;
        // A record of the device's own size: the device copies its whole record, not just the common part.
        RenderSurface* backBuffer = m_Device.AllocRenderSurface(true);
        ASSERT_NE(backBuffer, nullptr);
        backBuffer->backBuffer = 1;
        m_Device.SetBackBufferSurfaces(backBuffer, backBuffer);
        m_Device.FreeRenderSurface(backBuffer);
        InstallRenderTextureDeviceExternals();
        RenderTexture::InitializeIdMap();
    }

    void TearDown() override
    {
        RenderTexture::DestroyIdMap();
        RemoveRenderTextureDeviceExternals();
        SetCameraRenderListAccess(CameraRenderListAccess());
        TextureTest::TearDown();
    }

    RenderTexture* MakeRenderTexture(int width, int height)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
};
