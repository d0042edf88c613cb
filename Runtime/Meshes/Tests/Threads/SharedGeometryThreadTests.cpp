#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <thread>

using SharedGeometryThreadTests = MeshTest;

// Jobs read the block they acquired and drop it on their own threads while the main thread edits the mesh:
// every job sees the positions of its snapshot, and the last release of each block frees it once.
TEST_F(SharedGeometryThreadTests, JobsKeepTheirSnapshotWhileTheMeshIsEdited)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, std::vector<Vector3f>(64, Vector3f(0, 2, 3)));
    constexpr int kJobs = 8;
    std::vector<std::thread> jobs;
    std::vector<int> mismatches(kJobs, 0);
    for (int job = 0; job < kJobs; ++job) {
        // Each job's snapshot has x = job + 1 everywhere; editing the next one works on a private copy.
        mesh->UnshareMeshData();
        const float expected = float(job + 1);
        for (StrideIterator<Vector3f> position = mesh->GetVertexBegin(); position != mesh->GetVertexEnd(); ++position)
            position.Set(Vector3f(expected, 2, 3));
        MeshGeometryData* snapshot = mesh->AcquireSharedData();
        jobs.emplace_back([snapshot, expected, &mismatches, job] {
            const VertexData& data = snapshot->vertexData;
            for (int pass = 0; pass < 200; ++pass) {
                for (uint32_t vertex = 0; vertex < data.GetVertexCount(); ++vertex) {
                    uint32_t stride = 0;
                    float x;
                    std::memcpy(&x, data.GetChannelData(kShaderChannelVertex, vertex, stride), sizeof(x));
                    mismatches[size_t(job)] += x != expected;
                }
            }
            snapshot->Release();
        });
    }
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(mismatches, std::vector<int>(kJobs, 0));
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
}
