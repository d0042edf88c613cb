#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <string>
#include <vector>

// A particle renderer described by plain stored fields and loaded by the player from the written file: the
// values come back in every file mode, the loader's check brings the sizes and normal direction into range, and
// the mesh field resolves to the file's mesh.
namespace particlerendererfile {
constexpr int64_t kRendererPath = 2;
constexpr int64_t kMeshPath = 3;

std::string Description(bool bigEndian, bool typeTrees)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "ParticleSystemRenderer", "fields": {
            "m_RenderMode": 1, "m_SortMode": 3, "m_MinParticleSize": -1, "m_MaxParticleSize": 0.2,
            "m_VelocityScale": 0.5, "m_LengthScale": 4, "m_SortingFudge": 2, "m_NormalDirection": 3,
            "m_RenderAlignment": 1, "m_Pivot": { "x": 0.5, "y": 0, "z": -1 },
            "m_Mesh2": { "m_FileID": 0, "m_PathID": 3 } } },
        { "pathID": 3, "class": "Mesh", "fields": { "m_Name": "Drop" } } ] })";
}

class ParticleSystemRendererFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        RegisterMeshClassCallbacks();
        RegisterParticlesClassCallbacks();
    }
};

TEST_F(ParticleSystemRendererFileReading, FieldsReadBackCheckedInEveryFileMode)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            const std::string file =
                std::string(bigEndian ? "big" : "little") + (typeTrees ? "-trees" : "") + ".assets";
            SCOPED_TRACE(file);
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(Write(Description(bigEndian, typeTrees), bytes, error)) << error;
            ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / file.c_str()).c_str(), error)) << error;
            ASSERT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file.c_str())), 0);
            auto* renderer = Load<ParticleSystemRenderer>(file.c_str(), kRendererPath);
            ASSERT_NE(renderer, nullptr);
            const ParticleRendererSettings& settings = renderer->GetSettings();
            EXPECT_EQ(ParticleRendererSettings::kStretched, settings.renderMode);
            EXPECT_EQ(ParticleRendererSettings::kSortOldestFirst, settings.sortMode);
            EXPECT_EQ(0.0f, settings.minParticleSize);
            EXPECT_FLOAT_EQ(0.2f, settings.maxParticleSize);
            EXPECT_EQ(1.0f, settings.normalDirection);
            EXPECT_EQ(0.5f, settings.velocityScale);
            EXPECT_EQ(4.0f, settings.lengthScale);
            EXPECT_EQ(2.0f, renderer->GetSortingFudge());
            EXPECT_EQ(ParticleRendererSettings::kAlignWorld, settings.renderAlignment);
            EXPECT_EQ(-1.0f, settings.pivot.z);
            EXPECT_EQ(0, renderer->GetMeshReference(0).GetInstanceID());
            EXPECT_EQ(IDOf(file.c_str(), kMeshPath), renderer->GetMeshReference(2).GetInstanceID());
        }
    }
}
} // namespace particlerendererfile
