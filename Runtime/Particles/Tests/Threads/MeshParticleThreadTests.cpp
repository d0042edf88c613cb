#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Particles/Tests/Support/MeshParticleFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mesh_particle_thread_tests {

// The renderer's mesh setter and the mesh's destruction do not wait for geometry jobs: a running job copies from
// the geometry it holds and the triangles it copied, whatever the main thread does to the renderer meanwhile.
TEST_F(MeshParticleTest, ReplacingAndDestroyingTheMeshWhileItsJobRunsLeavesTheJobItsOwnCopy)
{
    CreateJobSystem(4);
    constexpr uint32_t kParticles = 300;
    ParticleSystemRenderer& renderer = MakeMeshRenderer(kParticles, {});
    ParticleSystem& system = *renderer.GetParticleSystem();
    ParticleArrays& particles = *system.GetParticleArrays();
    system.EnsureAxisOfRotation();
    const std::vector<uint16_t> fan = Fan(12);
    Mesh* small = MakeVertexMesh(4, 0x03, Fan(2));

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Mesh* cube = MakeVertexMesh(24, 0x03, fan);
        renderer.SetMeshReference(0, PPtr<Mesh>(cube->GetInstanceID()));
        renderer.UpdateMeshCache();

        ParticleGeometryJob* job = ParticleGeometryJob::Create(kParticles, false);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(renderer.PrepareMeshBatches(*job, particles));
        job->HoldParticles(particles);
        const MeshParticleBatchTable table = job->meshBatches;
        ASSERT_EQ(table.batchCount, 1);
        std::vector<uint8_t> vertices(size_t(table.batches[0].vertexEnd) * table.vertexStride);
        std::vector<uint16_t> indices(table.batches[0].indexEnd);
        job->output.vertexData = vertices.data();
        job->output.indexData = indices.data();
        job->output.vertexSize = table.batches[0].vertexEnd;
        job->output.indexSize = table.batches[0].indexEnd;

        JobTicket ticket;
        SubmitJob(ticket, &RunParticleGeometryJob, job);
        renderer.SetMeshReference(0, PPtr<Mesh>(small->GetInstanceID()));
        renderer.UpdateMeshCache();
        DestroyObjectWithChecks(cube);
        WaitForJobTicket(ticket);

        for (uint32_t p = 0; p < kParticles; p += 37) {
            for (size_t k = 0; k < fan.size(); ++k)
                ASSERT_EQ(indices[p * fan.size() + k], fan[k] + 24 * p);
            // Particle p stands at (p, 0, -5); its copy of vertex 7 lies 7 units along x.
            Vector3f position;
            std::memcpy(&position, vertices.data() + (size_t(p) * 24 + 7) * table.vertexStride, sizeof(position));
            ASSERT_EQ(position, Vector3f(float(p) + 7.0f, 0.0f, -5.0f));
        }
    }
    EXPECT_EQ(particles.GetReferenceCount(), 1);
}
} // namespace mesh_particle_thread_tests
