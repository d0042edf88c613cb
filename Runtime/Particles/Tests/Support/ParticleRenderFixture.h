#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/Support/ParticleGeometryFixture.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <vector>

// Particle systems with renderers, a camera looking down -z and the recording device installed for the test;
// each test starts a fresh frame of the dynamic geometry buffer.
class ParticleRenderPreparationTest : public ParticleUpdateTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        ParticleUpdateTest::RegisterMoreClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterCameraClassCallbacks();
    }

    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        m_PreviousQuads = GetGpuCaps().hasNativeQuad;
        GetGpuCaps().hasNativeQuad = false;
        SetGfxDevice(&m_Device);
        NextFrame();
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        ASSERT_NE(gameObject, nullptr);
        m_Camera = FindComponentOf<Camera>(*gameObject);
        ASSERT_NE(m_Camera, nullptr);
        // A target of its own gives the camera a view width without a window.
        m_Target = Produce<RenderTexture>();
        m_Target->SetWidth(200);
        m_Target->SetHeight(100);
        m_Camera->SetTargetTexture(m_Target);
    }

    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGpuCaps().hasNativeQuad = m_PreviousQuads;
        ParticleUpdateTest::TearDown();
    }

    void NextFrame() { m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1)); }

    // A system of count particles in a row in front of the camera, with its renderer.
    ParticleSystemRenderer& MakeRenderer(uint32_t count)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Spray", "Transform", "ParticleSystem", nullptr);
        EXPECT_NE(gameObject, nullptr);
        ParticleSystem& system = *FindComponentOf<ParticleSystem>(*gameObject);
        system.Stop();
        system.Clear();
        particle_geometry_support::FillRow(*system.GetParticleArrays(), count);
        return *FindComponentOf<ParticleSystemRenderer>(*gameObject);
    }

    void Prepare(std::vector<ParticleSystemRenderer*> renderers)
    {
        std::vector<RenderNodeSource*> nodes(renderers.begin(), renderers.end());
        EngineEventCallbacks::Get().renderNodes[kRendererParticleSystem].Invoke(
            static_cast<void*>(nodes.data()), static_cast<int>(nodes.size()), static_cast<void*>(m_Camera));
    }

    int QueuedPreparations() const { return m_Device.CountCalls("InsertCPUFence"); }

    const DynamicGeometryChunk* ChunkOf(const ParticleSystemRenderer& renderer)
    {
        return m_Device.GetDynamicGeometryBuffer()->FindChunk(renderer.GetDrawRecord().chunk);
    }

    RecordingGfxDevice m_Device;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    bool m_PreviousQuads = false;
};
