#pragma once

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Renderers/Billboards/BillboardBatch.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/Support/MeshRendererFixture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>
#include <vector>

// The recording device, noting the fill jobs each queued draw is written by.
class FillJobRecordingDevice : public RecordingGfxDevice
{
public:
    void QueueDynamicBufferFillJobs(JobFunction job, BufferFillJob* jobs, int count, int topology,
                                    DynamicGeometryChunkHandle& chunk) override
    {
        std::vector<uint32_t> vertexCounts;
        for (int i = 0; i < count; ++i)
            vertexCounts.push_back(jobs[i].vertexCount);
        fillJobs.push_back(vertexCounts);
        RecordingGfxDevice::QueueDynamicBufferFillJobs(job, jobs, count, topology, chunk);
    }
    // Per queued draw, the vertex count of each of its jobs.
    std::vector<std::vector<uint32_t>> fillJobs;
};

// Renderer tests with sprites and billboards drawn on the recording device, each in a fresh geometry frame.
class SpriteTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        SetGfxDevice(&m_Device);
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        MeshRendererTest::TearDown();
    }

    Texture2D* NewTexture(int width, int height)
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        return texture;
    }

    // Opaque everywhere: a tight request on it traces the whole rectangle.
    Texture2D* NewOpaqueTexture(int width, int height)
    {
        Texture2D* texture = NewTexture(width, height);
        const std::vector<PackedColor32> pixels(size_t(width) * size_t(height), PackedColor32(255, 255, 255, 255));
        EXPECT_TRUE(texture->SetPixels32(0, pixels.data(), int(pixels.size())));
        return texture;
    }

    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f),
                      float pixelsToUnits = 100.0f, int meshType = 0)
    {
        auto* sprite = Produce<Sprite>();
        sprite->Reset();
        sprite->SetName("S");
        sprite->Initialize(texture, rect, pivot, pixelsToUnits, 0, meshType, Vector4f(0, 0, 0, 0), false);
        sprite->GenerateUVsIfNeeded(false);
        return sprite;
    }

    // A sprite of the given vertex count: a strip of (count / 2 - 1) quads over a 100 x 100 rectangle.
    Sprite* NewStripSprite(Texture2D* texture, int vertexCount)
    {
        Sprite* sprite = NewSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100.0f, 1);
        std::vector<Vector2f> points;
        std::vector<uint16_t> indices;
        const int columns = vertexCount / 2;
        for (int i = 0; i < columns; ++i) {
            const float x = 100.0f * float(i) / float(columns - 1);
            points.push_back(Vector2f(x, 0.0f));
            points.push_back(Vector2f(x, 100.0f));
        }
        for (int i = 0; i + 1 < columns; ++i) {
            const uint16_t a = uint16_t(2 * i);
            for (uint16_t index :
                 {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)})
                indices.push_back(index);
        }
        EXPECT_TRUE(sprite->OverrideGeometry(points.data(), points.size(), indices.data(), indices.size()));
        return sprite;
    }

    SpriteRenderer* NewSpriteRenderer(Sprite* sprite, const char* name = "S")
    {
        GameObject* gameObject = CreateGameObject(name);
        auto* renderer = Add<SpriteRenderer>(gameObject, "SpriteRenderer");
        renderer->SetSprite(PPtr<Sprite>(sprite));
        return renderer;
    }

    // One batch instance per renderer, at its world matrix.
    static std::vector<BatchInstance> Instances(const std::vector<Renderer*>& renderers)
    {
        std::vector<BatchInstance> instances;
        for (Renderer* renderer : renderers) {
            renderer->RefreshTransformInfoIfDirty();
            BatchInstance instance;
            instance.worldMatrix = renderer->m_WorldMatrix;
            instance.source = renderer;
            instance.transformType = renderer->m_TransformType;
            instances.push_back(instance);
        }
        return instances;
    }

    static RenderBatchData Batch(const std::vector<BatchInstance>& instances, bool dynamicBatching = true)
    {
        RenderBatchData batch;
        batch.instances = instances.data();
        batch.count = instances.size();
        batch.dynamicBatching = dynamicBatching;
        return batch;
    }

    // The positions a recorded draw reads, in vertex order (position is the first channel).
    std::vector<Vector3f> DrawnPositions(const RecordingGfxDevice::DrawRecord& draw) const
    {
        std::vector<Vector3f> positions;
        if (draw.streams.empty() || draw.ranges.empty())
            return positions;
        const auto* buffer = static_cast<const RecordingGfxBuffer*>(draw.streams[0].buffer);
        const uint32_t stride = draw.streams[0].stride;
        for (uint32_t i = 0; buffer && i < draw.ranges[0].vertexCount; ++i) {
            const size_t at = size_t(draw.ranges[0].firstVertex + i) * stride;
            if (at + sizeof(Vector3f) > buffer->bytes.size())
                break;
            Vector3f position;
            std::memcpy(&position, buffer->bytes.data() + at, sizeof(position));
            positions.push_back(position);
        }
        return positions;
    }

    FillJobRecordingDevice m_Device;
    ShaderPassContext m_Context;
};
