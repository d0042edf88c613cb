#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/GatedGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <memory>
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

namespace {
// A threaded client on a back-end whose worker a test can hold, installed as the engine's device.
class ThreadedUploadTests : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        RegisterGfxDeviceCreator(kKind, &MakeGatedGfxDevice);
        m_Client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
        ASSERT_TRUE(m_Client->Start(kKind));
        SetGfxDevice(m_Client.get());
    }
    void TearDown() override
    {
        m_Client->FinishRendering();
        MeshTest::TearDown();
        SetGfxDevice(nullptr);
        m_Client.reset();
        RegisterGfxDeviceCreator(kKind, nullptr);
    }
    void HoldWorker() { GatedGfxDevice::Hold(*m_Client); }
    void ReleaseWorker()
    {
        GatedGfxDevice::Release(*m_Client);
        m_Client->FinishRendering();
    }
    static std::vector<Vector3f> UploadedPositions(GfxBuffer* clientBuffer)
    {
        const auto* real = static_cast<const RecordingGfxBuffer*>(static_cast<ClientGfxBuffer*>(clientBuffer)->real);
        std::vector<Vector3f> positions(real ? real->bytes.size() / sizeof(Vector3f) : 0);
        if (!positions.empty())
            std::memcpy(positions.data(), real->bytes.data(), positions.size() * sizeof(Vector3f));
        return positions;
    }

    static constexpr GfxRendererKind kKind = kGfxRendererOpenGLCore;
    std::unique_ptr<GfxDeviceClient> m_Client;
};
} // namespace

// Vertex uploads travel to the worker by pointer: the bytes it reads are the uploaded ones even when the mesh is
// edited, stops being readable or is deleted before the worker gets to them.
TEST_F(ThreadedUploadTests, TheWorkerReadsTheUploadedVerticesWhateverTheMeshDoesMeanwhile)
{
    const std::vector<Vector3f> uploaded(3, Vector3f(1, 2, 3)), edited(3, Vector3f(9, 9, 9));
    Mesh* edit = NewMesh();
    edit->SetVertices(uploaded.data(), uploaded.size());
    Mesh* gone = NewMesh();
    gone->SetVertices(uploaded.data(), uploaded.size());
    Mesh* dropped = NewMesh();
    dropped->SetVertices(uploaded.data(), uploaded.size());

    HoldWorker();
    edit->UploadDeviceBuffers();
    edit->SetVertices(edited.data(), edited.size());
    gone->UploadDeviceBuffers();
    DeleteObject(gone);
    dropped->UploadMeshData(true);
    EXPECT_EQ(dropped->GetVertexData().GetDataPtr(), nullptr);
    ReleaseWorker();

    EXPECT_EQ(UploadedPositions(edit->GetDeviceBuffers().streams[0].buffer), uploaded);
    EXPECT_EQ(UploadedPositions(dropped->GetDeviceBuffers().streams[0].buffer), uploaded);
    EXPECT_EQ(edit->GetSharedData().GetRefCount(), 1);
}
