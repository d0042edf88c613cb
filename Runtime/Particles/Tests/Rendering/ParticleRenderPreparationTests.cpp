#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/Support/ParticleGeometryFixture.h"
#include "Runtime/Particles/Tests/Support/ParticleRenderFixture.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace particle_render_preparation_tests {
using namespace particle_geometry_support;

TEST_F(ParticleRenderPreparationTest, ASecondPreparationOfTheSameViewInOneFrameQueuesNothing)
{
    ParticleSystemRenderer& renderer = MakeRenderer(3);
    Prepare({&renderer});
    ASSERT_EQ(QueuedPreparations(), 1);
    const DynamicGeometryChunkHandle first = renderer.GetDrawRecord().chunk;

    Prepare({&renderer});
    EXPECT_EQ(QueuedPreparations(), 1);
    EXPECT_EQ(renderer.GetDrawRecord().chunk.chunkID, first.chunkID);

    // Another culling mask is another view; so is a moved camera, and the same view in the next frame.
    m_Camera->SetCullingMask(1);
    Prepare({&renderer});
    EXPECT_EQ(QueuedPreparations(), 2);
    m_Camera->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 0, 1));
    Prepare({&renderer});
    EXPECT_EQ(QueuedPreparations(), 3);
    NextFrame();
    Prepare({&renderer});
    EXPECT_EQ(QueuedPreparations(), 4);
}

// Every job lets go of the particles by the end of the preparation; one system's particles get one job, so no two
// workers sort them at once.
TEST_F(ParticleRenderPreparationTest, JobsReleaseTheParticlesAndARendererListedTwiceIsPreparedOnce)
{
    ParticleSystemRenderer& renderer = MakeRenderer(5);
    const ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    Prepare({&renderer, &renderer});
    EXPECT_EQ(QueuedPreparations(), 1);
    EXPECT_EQ(particles.GetReferenceCount(), 1);
    const DynamicGeometryChunk* chunk = ChunkOf(renderer);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->vertexCount, 4u * 5u);
}

TEST_F(ParticleRenderPreparationTest, TheQuadCapabilityDecidesBetweenTheSharedIndexListAndNativeQuads)
{
    ParticleSystemRenderer& small = MakeRenderer(3);
    ParticleSystemRenderer& large = MakeRenderer(20000);

    Prepare({&small, &large});
    const DynamicGeometryChunk* chunk = ChunkOf(small);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->topology, kPrimitiveTriangles);
    EXPECT_EQ(chunk->indexCount, 6u * 16384u);
    EXPECT_EQ(chunk->vertexCount, 4u * 20003u);
    EXPECT_EQ(large.GetDrawRecord().firstVertex, 3u * 4u * sizeof(ParticleQuadVertex));

    NextFrame();
    GetGpuCaps().hasNativeQuad = true;
    Prepare({&small, &large});
    chunk = ChunkOf(small);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->topology, kPrimitiveQuads);
    EXPECT_EQ(chunk->indexCount, 0u);
}

TEST_F(ParticleRenderPreparationTest, TheGeometryFenceIsWaitedForBeforeParticlesChangeAgain)
{
    ParticleSystemRenderer& renderer = MakeRenderer(3);
    Prepare({&renderer});
    const uint32_t fence = Manager().geometryFence;
    EXPECT_NE(fence, 0u);

    // The next camera's preparation waits first: another job may still sort the same particles.
    m_Camera->SetCullingMask(2);
    m_Device.ClearCalls();
    Prepare({&renderer});
    ASSERT_FALSE(m_Device.GetCalls().empty());
    EXPECT_EQ(m_Device.GetCalls().front(), "WaitOnCPUFence " + std::to_string(fence));

    const uint32_t second = Manager().geometryFence;
    m_Device.ClearCalls();
    RunFrame();
    EXPECT_EQ(m_Device.CountCalls("WaitOnCPUFence " + std::to_string(second)), 1);
    EXPECT_EQ(Manager().geometryFence, 0u);
}

TEST_F(ParticleRenderPreparationTest, TwentyThousandBillboardsDrawAsTwoRangesInOneDraw)
{
    ParticleSystemRenderer& renderer = MakeRenderer(20000);
    Prepare({&renderer});
    m_Device.draws.clear();
    ParticleSystemRenderer* list[] = {&renderer};
    ParticleSystemRenderer::DrawBillboards(list, 1, nullptr);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    const std::vector<DrawBufferRange>& ranges = m_Device.draws[0].ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].vertexCount, 4u * 16384u);
    EXPECT_EQ(ranges[0].indexCount, 6u * 16384u);
    EXPECT_EQ(ranges[1].vertexCount, 4u * 3616u);
    EXPECT_EQ(ranges[1].indexCount, 6u * 3616u);
    EXPECT_EQ(ranges[1].baseVertex - ranges[0].baseVertex, 4u * 16384u);
    EXPECT_EQ(ranges[0].firstIndexByte, 0u);
    EXPECT_EQ(ranges[1].firstIndexByte, 0u);
}

TEST_F(ParticleRenderPreparationTest, NodesPreparedForDifferentViewsDrawFromTheirOwnChunks)
{
    ParticleSystemRenderer& first = MakeRenderer(3);
    ParticleSystemRenderer& second = MakeRenderer(5);
    Prepare({&first});
    Prepare({&first, &second});
    ASSERT_NE(first.GetDrawRecord().chunk.chunkID, second.GetDrawRecord().chunk.chunkID);

    m_Device.draws.clear();
    ParticleSystemRenderer* list[] = {&first, &second};
    ParticleSystemRenderer::DrawBillboards(list, 2, nullptr);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].ranges.at(0).vertexCount, 12u);
    EXPECT_EQ(m_Device.draws[1].ranges.at(0).vertexCount, 20u);
}

TEST_F(ParticleRenderPreparationTest, TheQueuedJobWritesTheQuadsOfTheBillboardWriter)
{
    ParticleSystemRenderer& renderer = MakeRenderer(4);
    renderer.GetSettings().maxParticleSize = 2.0f;
    ParticleSystem& system = *renderer.GetParticleSystem();
    Prepare({&renderer});
    const ParticleDrawRecord& record = renderer.GetDrawRecord();
    ASSERT_EQ(record.particleCount, 4u);
    ASSERT_NE(record.chunk.vertexData, nullptr);
    const auto* written = reinterpret_cast<const uint8_t*>(record.chunk.vertexData) + record.firstVertex;

    // The same terms through the writer directly.
    ParticleGeometryJob* expected = ParticleGeometryJob::Create(4, false);
    ASSERT_NE(expected, nullptr);
    const float far = m_Camera->GetFar();
    const float width = Magnitude(m_Camera->ViewportToWorldPoint(Vector3f(1, 0, far)) -
                                  m_Camera->ViewportToWorldPoint(Vector3f(0, 0, far)));
    renderer.PrepareRenderParams(system, *m_Camera, width, expected->params);
    ParticleArrays& particles = *system.GetParticleArrays();
    ParticleSystemRenderer::PrepareGeometry(particles.renderModules, expected->values, particles, expected->params,
                                            renderer.GetSettings());
    std::vector<ParticleQuadVertex> vertices(16);
    GenerateBillboardGeometry(renderer.GetSettings(), particles, expected->params, 0, expected->values,
                              vertices.data());
    ParticleGeometryJob::Destroy(expected);

    EXPECT_EQ(std::memcmp(written, vertices.data(), vertices.size() * sizeof(ParticleQuadVertex)), 0);
    EXPECT_EQ(vertices[4 * 2].color.a, 77);
    EXPECT_GT(Magnitude(vertices[4 * 2 + 2].position - vertices[4 * 2].position), 0.0f);
}

// A stored render mode no writer knows would reserve quads nothing fills: the buffer's leftovers would be drawn.
TEST_F(ParticleRenderPreparationTest, MeshModeUnknownModesAndEmptySystemsMakeNoJobAndDrawNothing)
{
    ParticleSystemRenderer& mesh = MakeRenderer(3);
    mesh.GetSettings().renderMode = ParticleRendererSettings::kMesh;
    ParticleSystemRenderer& unknown = MakeRenderer(3);
    unknown.GetSettings().renderMode = 9;
    ParticleSystemRenderer& empty = MakeRenderer(0);
    Prepare({&mesh, &unknown, &empty});
    EXPECT_EQ(QueuedPreparations(), 0);
    EXPECT_EQ(mesh.GetDrawRecord().meshBatches.meshCount, 0);
    EXPECT_EQ(unknown.GetDrawRecord().particleCount, 0u);
    ParticleSystemRenderer* list[] = {&mesh, &unknown, &empty};
    m_Device.draws.clear();
    ParticleSystemRenderer::DrawBillboards(list, 3, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(ParticleRenderPreparationTest, ASingleRendererPreparesForTheCurrentCameraOnceAndDrawsWithThePassChannels)
{
    ParticleSystemRenderer& renderer = MakeRenderer(3);
    GetCameraRenderList().SetCurrentCamera(m_Camera);
    ShaderChannelMap pass;
    pass.Bind(kShaderChannelVertex, 0);
    ShaderPassContext context;
    renderer.Render(0, &pass, context);
    renderer.Render(0, &pass, context);
    GetCameraRenderList().SetCurrentCamera(nullptr);

    EXPECT_EQ(QueuedPreparations(), 1);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[1].channels.targetMap, pass.targetMap);
    EXPECT_EQ(m_Device.draws[1].ranges.at(0).vertexCount, 12u);
}

TEST_F(ParticleRenderPreparationTest, ABatchAppliesEveryPropertyBlockInNodeOrderBeforeItsOneDraw)
{
    ParticleSystemRenderer& first = MakeRenderer(3);
    ParticleSystemRenderer& second = MakeRenderer(5);
    first.GetOrCreatePropertyBlock();
    second.GetOrCreatePropertyBlock();
    Prepare({&first, &second});

    BatchInstance instances[2];
    instances[0].source = &first;
    instances[1].source = &second;
    RenderBatchData batch;
    batch.instances = instances;
    batch.count = 2;
    ShaderPassContext context;
    m_Device.ClearCalls();
    m_Device.draws.clear();
    first.RenderBatch(batch, context);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].ranges.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].ranges[1].baseVertex - m_Device.draws[0].ranges[0].baseVertex, 12u);
    std::vector<std::string> order;
    for (const std::string& call : m_Device.GetCalls())
        if (call.rfind("SetWorldMatrix", 0) == 0 || call.rfind("SetPerDrawProperties", 0) == 0 ||
            call.rfind("DrawBufferRanges", 0) == 0)
            order.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(order, (std::vector<std::string>{"SetWorldMatrix", "SetPerDrawProperties", "SetPerDrawProperties",
                                               "DrawBufferRanges"}));
    EXPECT_TRUE(m_Device.GetWorldMatrix().IsIdentity(0.0f));
}

} // namespace particle_render_preparation_tests
