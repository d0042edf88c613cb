#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Terrain/Tests/Support/TerrainSceneFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <string>
#include <vector>

namespace terrain_manager_rows_tests {

class TerrainManagerRowsTest : public TerrainSceneTest
{
};

// Logs the game objects and data it is asked to give a collider.
class RecordingTerrainPhysics : public TerrainPhysicsInterface
{
public:
    Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        calls.push_back(std::string(gameObject.GetName()) + " " + std::to_string(terrainData ? 1 : 0));
        return nullptr;
    }
    std::vector<std::string> calls;
};

TEST_F(TerrainManagerRowsTest, CreateTerrainGameObjectMakesTheTerrainAndAColliderOnlyWithPhysics)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    RecordingTerrainPhysics physics;
    for (const bool withPhysics : {false, true}) {
        SCOPED_TRACE(withPhysics);
        SetTerrainPhysicsInterface(withPhysics ? &physics : nullptr);
        GameObject* made = GetTerrainManager()->CreateTerrainGameObject(withPhysics ? data : nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetName(), "Terrain");
        ASSERT_EQ(made->GetComponentCount(), 2u);
        EXPECT_NE(made->QueryTransform(), nullptr);
        auto* terrain = static_cast<Terrain*>(made->FindComponentExactClass(Terrain::kClassID));
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->GetTerrainData(), withPhysics ? data : nullptr);
    }
    SetTerrainPhysicsInterface(nullptr);
    EXPECT_EQ(physics.calls, std::vector<std::string>{"Terrain 1"});
}

TEST_F(TerrainManagerRowsTest, ResetLightmapsClearsEveryTerrainThatIsNotPersistent)
{
    Terrain* scene = MakeTerrain(MakeData(33, 32.0f, false));
    Terrain* asset = MakeTerrain(MakeData(33, 32.0f, false));
    asset->SetPersistent(true);
    scene->SetEnabled(false); // off the manager's list, still alive
    for (Terrain* terrain : {scene, asset}) {
        terrain->SetLightmapIndex(3, 0);
        terrain->SetLightmapIndex(4, 1);
        terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), 0);
        terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), 1);
    }
    GetTerrainManager()->ResetLightmaps();
    EXPECT_EQ(scene->GetPackedLightmapIndices(), 0xFFFFFFFFu);
    for (int which : {0, 1}) {
        const Vector4f& offset = scene->GetLightmapScaleOffset(which);
        EXPECT_EQ(std::vector<float>({offset.x, offset.y, offset.z, offset.w}),
                  (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(asset->GetPackedLightmapIndices(), 0x00040003u);
    asset->SetPersistent(false);
}

TEST_F(TerrainManagerRowsTest, ReconnectTerrainDataAddsTheTerrainItsDataNoLongerLists)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* terrain = MakeTerrain(data);
    Terrain* other = MakeTerrain(data);
    ASSERT_TRUE(data->HasUser(terrain->GetGameObjectPtr()));
    data->RemoveUser(terrain->GetGameObjectPtr());
    GetTerrainManager()->ReconnectTerrainData();
    EXPECT_TRUE(data->HasUser(terrain->GetGameObjectPtr()));
    EXPECT_TRUE(data->HasUser(other->GetGameObjectPtr()));
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrains().size(), 2u);
    EXPECT_EQ(GetTerrainManager()->GetMainTexPropertyName(), FastPropertyName("_MainTex"));
}

TEST_F(TerrainManagerRowsTest, ACullRegeneratesADirtyBaseMapOnceAndACleanOneNever)
{
    TerrainData* data = MakeData(33, 16.0f, false);
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0));
    const auto paint = [&](PackedColor32 color) {
        std::vector<PackedColor32> pixels(4, color);
        texture->SetPixels32Block(0, 0, 2, 2, 0, pixels.data());
    };
    paint(PackedColor32(255, 0, 0, 255));
    SplatPrototype layer;
    layer.texture = PPtr<Texture2D>(texture->GetInstanceID());
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    layers.push_back(layer);
    splats.SetSplatPrototypes(layers);
    MakeTerrain(data);
    Camera* camera = MakeCamera();
    const auto red = [&]() {
        PackedColor32 texel;
        EXPECT_TRUE(splats.GetBaseMapTexture()->GetPixels32Block(0, 0, 1, 1, 0, &texel));
        return int(texel.r);
    };
    const auto cull = [&]() {
        GetTerrainManager()->CullAllTerrains(*camera, ~0u);
        camera->GetIntermediateRenderers().Clear();
    };
    cull(); // the materials' first update may mark it dirty: settle
    paint(PackedColor32(0, 0, 255, 255));
    cull();
    EXPECT_EQ(red(), 254) << "clean: not regenerated";
    splats.SetBasemapDirty(true);
    cull();
    EXPECT_EQ(red(), 0);
    EXPECT_FALSE(splats.IsBasemapDirty());
    paint(PackedColor32(255, 0, 0, 255));
    cull();
    EXPECT_EQ(red(), 0) << "once";
}

} // namespace terrain_manager_rows_tests
