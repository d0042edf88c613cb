#include "Runtime/Meshes/Mesh.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <string>
#include <vector>

// Meshes in written game files, plain and compressed, in both byte orders with and without type trees, read
// back by the player's reader bit for bit.
namespace {
class MeshFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterMeshClassCallbacks();
        RegisterAllClasses();
    }

    Mesh* MakeMesh(uint8_t compression)
    {
        Mesh* mesh = Produce<Mesh>();
        mesh->SetName("Written");
        VertexData& data = mesh->GetVertexData();
        EXPECT_TRUE(data.Resize(3, 0x0B, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
        for (uint32_t vertex = 0; vertex < 3; ++vertex) {
            (mesh->GetVertexBegin() + vertex).Set(Vector3f(float(vertex), 1.5f, -2.0f));
            (mesh->GetNormalBegin() + vertex).Set(Vector3f(0, 1, 0));
            (mesh->GetUVAccessor(0) + vertex).Set(Vector2f(0.25f * float(vertex), 0.5f));
        }
        const uint16_t indices[] = {0, 1, 2};
        mesh->GetSharedData().indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices),
                                                 reinterpret_cast<const uint8_t*>(indices) + 6);
        mesh->GetSharedData().subMeshes[0].indexCount = 3;
        mesh->GetSharedData().subMeshes[0].vertexCount = 3;
        mesh->SetMeshCompression(compression);
        return mesh;
    }
};

} // namespace

TEST_F(MeshFileReading, WrittenMeshesReadBackAsWritten)
{
    struct Case
    {
        uint32_t version;
        bool bigEndian;
        bool typeTrees;
    };
    const Case cases[] = {{15, false, true}, {15, true, false}, {15, true, true}, {9, true, true}, {14, false, false}};
    for (uint8_t compression : {uint8_t(0), uint8_t(2)}) {
        Mesh* original = MakeMesh(compression);
        for (const Case& file : cases) {
            SCOPED_TRACE(std::to_string(file.version) + (file.bigEndian ? " big" : " little") +
                         (file.typeTrees ? " trees" : "") + " compression " + std::to_string(compression));
            SerializedFileOptions options;
            options.version = file.version;
            options.bigEndian = file.bigEndian;
            options.typeTrees = file.typeTrees;
            SerializedFileWriter writer(options);
            writer.AddObject(*original, 1);
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(writer.Write(bytes, error)) << error;
            ASSERT_EQ(Open(bytes), kAssetFileOpened);
            Mesh* read = Read<Mesh>(1);
            const dynamic_array<uint8_t> written = BytesOf(*original);
            const dynamic_array<uint8_t> back = BytesOf(*read);
            EXPECT_TRUE(written.size() == back.size() && std::equal(written.begin(), written.end(), back.begin()));
            EXPECT_EQ(read->GetIndexCount(), 3u);
            EXPECT_NEAR((read->GetVertexBegin() + 2).Get().x, 2.0f, 1e-4f);
            if (compression == 0) {
                EXPECT_EQ((read->GetUVAccessor(0) + 1).Get().x, 0.25f);
            }
            CloseFile();
        }
    }
}
