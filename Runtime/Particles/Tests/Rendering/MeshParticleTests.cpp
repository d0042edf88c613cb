#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Particles/MeshParticleGeometry.h"
#include "Runtime/Particles/Tests/Support/MeshParticleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mesh_particle_tests {
constexpr float kQuarterTurn = 1.57079637f;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The mesh a particle draws, computed from the generator's arithmetic directly.
int ExpectedMesh(uint32_t seed, int meshCount)
{
    const uint32_t x = seed - 1135456673u;
    const uint32_t y = x * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    const float value = static_cast<float>(double(r & 8388607u) * 1.1920930376163597e-07);
    const float share = 1.0f / float(meshCount);
    for (int i = 0; i < meshCount; ++i)
        if (float(i) * share <= value && value <= float(i + 1) * share)
            return i;
    return 0;
}

class MeshParticles : public MeshParticleTest
{
protected:
    // A job over the renderer's particles with its mesh table, values of size 1 and the particles' colours.
    ParticleGeometryJob* MakeJob(ParticleSystemRenderer& renderer, bool withFrames = false)
    {
        ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
        ParticleGeometryJob* job = ParticleGeometryJob::Create(particles.GetParticleCount(), withFrames);
        EXPECT_NE(job, nullptr);
        if (!job)
            return nullptr;
        renderer.GetParticleSystem()->EnsureAxisOfRotation();
        EXPECT_TRUE(renderer.PrepareMeshBatches(*job, particles));
        for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
            job->values.sizes[i] = 1.0f;
            job->values.colors[i] = particles.color[i];
        }
        return job;
    }

    // Runs the writer for the job into buffers of the table's size.
    void Write(ParticleGeometryJob& job, const ParticleArrays& particles, bool localSpace,
               const Vector3f& pivot = Vector3f(0, 0, 0))
    {
        const MeshParticleBatchTable& table = job.meshBatches;
        const MeshParticleBatch& last = table.batches[table.batchCount - 1];
        vertices.assign(size_t(last.vertexEnd) * table.vertexStride, 0xAB);
        indices.assign(last.indexEnd, 0xABAB);
        GenerateMeshParticleGeometry(table, job.params, particles, job.values, pivot, vertices.data(),
                                     indices.data(), localSpace);
    }

    const float* FloatsAt(const MeshParticleBatchTable& table, uint32_t vertex, uint32_t byteOffset) const
    {
        return reinterpret_cast<const float*>(vertices.data() + size_t(vertex) * table.vertexStride + byteOffset);
    }

    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

TEST_F(MeshParticles, EveryParticleGetsACopyWhoseIndicesFollowTheCopiesBeforeIt)
{
    const std::vector<uint16_t> fan = Fan(12);
    ParticleSystemRenderer& renderer = MakeMeshRenderer(3, {MakeVertexMesh(24, 0x03, fan)});
    Prepare({&renderer});
    ASSERT_EQ(QueuedPreparations(), 1);
    const ParticleDrawRecord& record = renderer.GetDrawRecord();
    const MeshParticleBatchTable& table = record.meshBatches;
    ASSERT_EQ(table.batchCount, 1);
    EXPECT_EQ(table.batches[0].vertexEnd, 72u);
    EXPECT_EQ(table.batches[0].indexEnd, 108u);
    // Position, normal and colour.
    EXPECT_EQ(table.channelMask, 7u);
    EXPECT_EQ(table.vertexStride, 28);

    ASSERT_NE(record.chunk.indexData, nullptr);
    const uint16_t* written = record.chunk.indexData + record.firstIndex / 2;
    for (size_t k = 0; k < fan.size(); ++k) {
        EXPECT_EQ(written[k], fan[k]);
        EXPECT_EQ(written[36 + k], fan[k] + 24);
        EXPECT_EQ(written[72 + k], fan[k] + 48);
    }
    // Particle 2 stands at (2, 0, -5); its copy of vertex 5 lies 5 units along x.
    const auto* bytes = static_cast<const uint8_t*>(record.chunk.vertexData) + record.firstVertex;
    Vector3f position;
    std::memcpy(&position, bytes + (48 + 5) * 28, sizeof(position));
    EXPECT_EQ(position, Vector3f(7, 0, -5));

    m_Device.draws.clear();
    ParticleSystemRenderer* list[] = {&renderer};
    ParticleSystemRenderer::DrawMeshes(list, 1, nullptr);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].ranges.size(), 1u);
    const DrawBufferRange& range = m_Device.draws[0].ranges[0];
    EXPECT_EQ(range.vertexCount, 72u);
    EXPECT_EQ(range.indexCount, 108u);
    EXPECT_EQ(range.baseVertex, record.firstVertex / 28);
    EXPECT_EQ(range.firstIndexByte, record.firstIndex);
}

// A batch stays below 0x8000 vertices and a job has eight: larger meshes leave particles out, with a warning each
// time the batches are laid out.
TEST_F(MeshParticles, MeshesTooLargeForEightBatchesDrawWhatFitsAndWarnEachPreparation)
{
    struct Case
    {
        uint32_t meshVertices;
        size_t drawnRanges;
        uint32_t firstRangeStart;
    };
    // 20000 vertices: one particle per batch, eight drawn. 40000: the first particle already starts batch 1.
    for (const Case& test : {Case{20000, 8, 0}, Case{40000, 7, 0}}) {
        SCOPED_TRACE(test.meshVertices);
        NextFrame();
        ParticleSystemRenderer& renderer = MakeMeshRenderer(10, {MakeVertexMesh(test.meshVertices, 0x01, Fan(1))});
        for (int preparation = 0; preparation < 2; ++preparation) {
            m_Camera->SetCullingMask(uint32_t(preparation + 1));
            ReportCapture log;
            Prepare({&renderer});
            EXPECT_EQ(Occurrences(log.Finish(),
                                  "Mesh particle system has too many vertices - some particles will be ignored"),
                      1u);
        }
        const MeshParticleBatchTable& table = renderer.GetDrawRecord().meshBatches;
        EXPECT_EQ(table.batchCount, 8);
        m_Device.draws.clear();
        ParticleSystemRenderer* list[] = {&renderer};
        ParticleSystemRenderer::DrawMeshes(list, 1, nullptr);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const std::vector<DrawBufferRange>& ranges = m_Device.draws[0].ranges;
        ASSERT_EQ(ranges.size(), test.drawnRanges);
        for (size_t k = 0; k < ranges.size(); ++k) {
            EXPECT_EQ(ranges[k].vertexCount, test.meshVertices);
            EXPECT_EQ(ranges[k].indexCount, 3u);
            EXPECT_EQ(ranges[k].baseVertex - ranges[0].baseVertex, k * test.meshVertices);
        }
        // Each batch's indices restart from 0.
        const uint16_t* written = renderer.GetDrawRecord().chunk.indexData;
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written[ranges.back().firstIndexByte / 2 + 2], 2);
    }
}

// Mesh data comes from outside: a mesh the writer cannot copy safely is treated as an empty slot.
TEST_F(MeshParticles, WithoutAUsableFirstMeshNothingIsQueuedOrDrawnAndAGapHidesLaterMeshes)
{
    struct Case
    {
        const char* name;
        std::vector<Mesh*> meshes;
    };
    const Case cases[] = {
        {"no mesh", {nullptr, MakeVertexMesh(24, 0x01, Fan(1))}},
        {"index 40 of 24 vertices", {MakeVertexMesh(24, 0x01, {0, 1, 40})}},
        {"no vertices", {MakeVertexMesh(0, 0x01, {})}},
        {"no positions", {MakeVertexMesh(24, 0x02, Fan(1))}},
        {"no whole triangle", {MakeVertexMesh(24, 0x01, {0, 1})}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        NextFrame();
        ParticleSystemRenderer& renderer = MakeMeshRenderer(3, test.meshes);
        const int before = QueuedPreparations();
        Prepare({&renderer});
        EXPECT_EQ(QueuedPreparations(), before);
        EXPECT_EQ(renderer.GetDrawRecord().meshBatches.meshCount, 0);
        m_Device.draws.clear();
        ParticleSystemRenderer* list[] = {&renderer};
        ParticleSystemRenderer::DrawMeshes(list, 1, nullptr);
        ParticleSystemRenderer::DrawBillboards(list, 1, nullptr);
        EXPECT_TRUE(m_Device.draws.empty());
    }

    Mesh* good = MakeVertexMesh(24, 0x01, Fan(2));
    ParticleSystemRenderer& gap = MakeMeshRenderer(3, {good, nullptr, good});
    Prepare({&gap});
    EXPECT_EQ(gap.GetDrawRecord().meshBatches.meshCount, 1);
    EXPECT_EQ(gap.GetDrawRecord().meshBatches.batches[0].vertexEnd, 72u);
}

TEST_F(MeshParticles, EachParticleDrawsTheMeshItsSeedChooses)
{
    for (int meshCount = 1; meshCount <= 4; ++meshCount) {
        std::vector<int> seen(size_t(meshCount), 0);
        for (uint32_t seed = 0; seed < 4000; ++seed) {
            const int mesh = ChooseParticleMesh(seed * 2654435761u, meshCount);
            ASSERT_EQ(mesh, ExpectedMesh(seed * 2654435761u, meshCount)) << seed << " of " << meshCount;
            ++seen[size_t(mesh)];
        }
        for (int count : seen)
            EXPECT_GT(count, 4000 / meshCount / 2);
    }

    // Through the batches: a 24-vertex and a 4-vertex mesh, each particle counting the one its seed picks.
    ParticleSystemRenderer& renderer =
        MakeMeshRenderer(50, {MakeVertexMesh(24, 0x01, Fan(2)), MakeVertexMesh(4, 0x01, Fan(1))});
    ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    uint32_t expectedVertices = 0, expectedIndices = 0;
    for (uint32_t i = 0; i < 50; ++i) {
        particles.randomSeed[i] = i * 2654435761u;
        const bool large = ExpectedMesh(particles.randomSeed[i], 2) == 0;
        expectedVertices += large ? 24 : 4;
        expectedIndices += large ? 6 : 3;
    }
    Prepare({&renderer});
    const MeshParticleBatchTable& table = renderer.GetDrawRecord().meshBatches;
    EXPECT_EQ(table.meshCount, 2);
    EXPECT_EQ(table.batches[0].vertexEnd, expectedVertices);
    EXPECT_EQ(table.batches[0].indexEnd, expectedIndices);
}

TEST_F(MeshParticles, TheRenderScaleActsTwiceInWorldSpaceAndOnceInLocalSpace)
{
    ParticleSystemRenderer& renderer = MakeMeshRenderer(1, {MakeVertexMesh(2, 0x01, {0, 1, 1})});
    ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    ParticleGeometryJob* job = MakeJob(renderer);
    ASSERT_NE(job, nullptr);
    job->params.renderScale = Vector3f(2, 2, 2);
    // The particle stands at (0, 0, -5); mesh vertex 1 is at (1, 0, 0).
    Write(*job, particles, false);
    EXPECT_EQ(Vector3f(FloatsAt(job->meshBatches, 1, 0)[0], FloatsAt(job->meshBatches, 1, 0)[1],
                       FloatsAt(job->meshBatches, 1, 0)[2]),
              Vector3f(4, 0, -5));
    Write(*job, particles, true);
    EXPECT_EQ(FloatsAt(job->meshBatches, 1, 0)[0], 2.0f);

    // A pivot moves the mesh by the particle's size in mesh space before the matrix, which scales it again:
    // (0, 0, 2) for size 2, 4 units in the end.
    job->params.renderScale = Vector3f(1, 1, 1);
    job->values.sizes[0] = 2.0f;
    Write(*job, particles, true, Vector3f(0, 0, 1));
    EXPECT_EQ(FloatsAt(job->meshBatches, 0, 0)[2], -5.0f + 4.0f);
    ParticleGeometryJob::Destroy(job);

    // Through the job, the stored pivot (0, 1, 0) is the mesh pivot (0, 0, 1).
    job = MakeJob(renderer);
    ASSERT_NE(job, nullptr);
    job->settings.pivot = Vector3f(0, 1, 0);
    job->HoldParticles(particles);
    std::vector<uint8_t> written(size_t(2) * job->meshBatches.vertexStride);
    std::vector<uint16_t> writtenIndices(3);
    job->output.vertexData = written.data();
    job->output.indexData = writtenIndices.data();
    job->output.vertexSize = 2;
    job->output.indexSize = 3;
    RunParticleGeometryJob(job);
    Vector3f position;
    std::memcpy(&position, written.data(), sizeof(position));
    EXPECT_EQ(position, Vector3f(0, 0, -4));
}

// A script may switch the mode between the preparation and the draw: the geometry is drawn only as what it was
// made for, and the next preparation of the view makes it anew.
TEST_F(MeshParticles, GeometryIsDrawnOnlyInTheModeItWasMadeFor)
{
    ParticleSystemRenderer& renderer = MakeMeshRenderer(3, {MakeVertexMesh(24, 0x03, Fan(12))});
    Prepare({&renderer});
    ASSERT_EQ(QueuedPreparations(), 1);
    renderer.GetSettings().renderMode = ParticleRendererSettings::kBillboard;
    m_Device.draws.clear();
    ParticleSystemRenderer* list[] = {&renderer};
    ParticleSystemRenderer::DrawBillboards(list, 1, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
    ParticleSystemRenderer::DrawMeshes(list, 1, nullptr);
    EXPECT_EQ(m_Device.draws.size(), 1u);

    Prepare({&renderer});
    EXPECT_EQ(QueuedPreparations(), 2);
    m_Device.draws.clear();
    ParticleSystemRenderer::DrawMeshes(list, 1, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
    ParticleSystemRenderer::DrawBillboards(list, 1, nullptr);
    EXPECT_EQ(m_Device.draws.size(), 1u);
}

TEST_F(MeshParticles, AParticleWithoutAnAxisTurnsAboutYAndThreeDRotationsTurnZThenXThenY)
{
    ParticleSystemRenderer& renderer = MakeMeshRenderer(1, {MakeVertexMesh(2, 0x03, {0, 1, 1})});
    ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    ParticleGeometryJob* job = MakeJob(renderer);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(particles.HasAxisOfRotation());
    particles.axisOfRotation[0] = Vector3f(0, 0, 0);
    particles.rotation[0] = kQuarterTurn;
    Write(*job, particles, true);
    const float* p = FloatsAt(job->meshBatches, 1, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[2], -6.0f, 1e-6f);
    // The normal (0, 0, 1) turns with the particle, to (1, 0, 0).
    const float* n = FloatsAt(job->meshBatches, 1, 12);
    EXPECT_NEAR(n[0], 1.0f, 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);

    // z by 90 degrees first, then x by 90: (1, 0, 0) goes to (0, 1, 0), then to (0, 0, 1).
    ASSERT_TRUE(particles.Enable3DRotation());
    particles.rotationX[0] = kQuarterTurn;
    particles.rotationY[0] = 0.0f;
    particles.rotation[0] = kQuarterTurn;
    Write(*job, particles, true);
    p = FloatsAt(job->meshBatches, 1, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[1], 0.0f, 1e-6f);
    EXPECT_NEAR(p[2], -4.0f, 1e-6f);
    ParticleGeometryJob::Destroy(job);
}

TEST_F(MeshParticles, TheFirstMeshDecidesNormalsAndTangentsAndTextureSheetsFillFourComponents)
{
    struct Case
    {
        uint32_t channels;
        uint32_t mask;
    };
    for (const Case& test : {Case{0x83, 130}, Case{0x03, 2}, Case{0x01, 0}, Case{0x81, 130}}) {
        ParticleSystemRenderer& renderer = MakeMeshRenderer(1, {MakeVertexMesh(3, test.channels, Fan(1))});
        ParticleGeometryJob* job = MakeJob(renderer);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->meshBatches.normalTangentMask, test.mask) << test.channels;
        ParticleGeometryJob::Destroy(job);
    }

    // Texture coordinate 0 of four components under a 2 x 2 sheet at frame 0.375: tile 1 half-way to tile 2.
    ParticleSystemRenderer& renderer = MakeMeshRenderer(1, {MakeVertexMesh(3, 0x09, Fan(1), 4)});
    ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    ParticleGeometryJob* job = MakeJob(renderer, true);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->meshBatches.texCoordCount, 1);
    // Position, colour, four floats.
    ASSERT_EQ(job->meshBatches.vertexStride, 32);
    job->params.hasFrames = 1;
    job->params.tilesX = 2;
    job->params.tilesY = 2;
    job->params.frameCount = 4.0f;
    job->params.tileWidth = 0.5f;
    job->params.tileHeight = 0.5f;
    job->values.frames[0] = 0.375f;
    Write(*job, particles, true);
    const float* uv = FloatsAt(job->meshBatches, 2, 16);
    EXPECT_FLOAT_EQ(uv[0], 0.5f * 0.25f + 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 0.5f);
    EXPECT_FLOAT_EQ(uv[3], 0.0f);
    ParticleGeometryJob::Destroy(job);
}

TEST_F(MeshParticles, MeshColoursScaleTheParticleColourAndAnInvalidMaskWritesNothing)
{
    for (const bool meshColours : {true, false}) {
        ParticleSystemRenderer& renderer =
            MakeMeshRenderer(1, {MakeVertexMesh(3, meshColours ? 0x05u : 0x01u, Fan(1))});
        ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
        ParticleGeometryJob* job = MakeJob(renderer);
        ASSERT_NE(job, nullptr);
        job->values.colors[0] = PackedColor32(200, 50, 255, 77);
        Write(*job, particles, true);
        const uint8_t* color = vertices.data() + 12;
        // (mesh byte + 1) x particle byte >> 8, the mesh colour being (10, 100, 255, 0).
        const uint8_t expected[2][4] = {{200, 50, 255, 77}, {11 * 200 >> 8, 101 * 50 >> 8, 255, 77 >> 8}};
        EXPECT_EQ(std::memcmp(color, expected[meshColours], 4), 0) << int(color[0]) << " " << int(color[1]);

        job->meshBatches.normalTangentMask = 5;
        ReportCapture log;
        Write(*job, particles, true);
        EXPECT_TRUE(log.Contains("Invalid normalTangentMask"));
        EXPECT_TRUE(std::all_of(vertices.begin(), vertices.end(), [](uint8_t b) { return b == 0xAB; }));
        job->meshBatches.normalTangentMask = 0;
        ParticleGeometryJob::Destroy(job);
    }
}

// Sorting runs after the batches were laid out: with meshes of different sizes a batch may receive a larger
// mesh than its share. The copy then goes to the next batch and the unused index slots draw nothing.
TEST_F(MeshParticles, ParticlesReorderedAfterTheLayoutStayInsideTheirBatches)
{
    ParticleSystemRenderer& renderer =
        MakeMeshRenderer(4, {MakeVertexMesh(20000, 0x01, Fan(1)), MakeVertexMesh(4, 0x01, Fan(1))});
    ParticleArrays& particles = *renderer.GetParticleSystem()->GetParticleArrays();
    // Seeds giving small, large, small, large.
    uint32_t seed = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        while (ExpectedMesh(seed, 2) != (i % 2 == 0 ? 1 : 0))
            ++seed;
        particles.randomSeed[i] = seed++;
    }
    ParticleGeometryJob* job = MakeJob(renderer);
    ASSERT_NE(job, nullptr);
    // Laid out as [small, large, small] and [large].
    ASSERT_EQ(job->meshBatches.batchCount, 2);
    EXPECT_EQ(job->meshBatches.batches[0].vertexEnd, 20008u);
    // Now reordered: large, large, small, small.
    std::swap(particles.randomSeed[0], particles.randomSeed[3]);
    Write(*job, particles, true);
    // Each batch takes one large copy; the small ones find no room; unused slots are degenerate.
    EXPECT_EQ(indices, std::vector<uint16_t>({0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    ParticleGeometryJob::Destroy(job);
}
} // namespace mesh_particle_tests
