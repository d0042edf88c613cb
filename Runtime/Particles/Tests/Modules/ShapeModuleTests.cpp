#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <limits>

using ShapeModuleStorage = StoredModuleTest;

TEST_F(ShapeModuleStorage, DefaultsAreAConeOfTwentyFiveDegrees)
{
    const ShapeModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(4, module.type);
    EXPECT_EQ(1.0f, module.radius);
    EXPECT_EQ(25.0f, module.angle);
    EXPECT_EQ(5.0f, module.length);
    EXPECT_EQ(1.0f, module.boxX);
    EXPECT_EQ(1.0f, module.boxY);
    EXPECT_EQ(1.0f, module.boxZ);
    EXPECT_EQ(360.0f, module.arc);
    EXPECT_EQ(0, module.placementMode);
    EXPECT_EQ(0, module.m_Mesh.GetInstanceID());
    EXPECT_EQ(0, module.m_MeshRenderer.GetInstanceID());
    EXPECT_EQ(0, module.m_SkinnedMeshRenderer.GetInstanceID());
    EXPECT_EQ(0, module.m_MeshMaterialIndex);
    EXPECT_EQ(0.0f, module.m_MeshNormalOffset);
    EXPECT_FALSE(module.m_UseMeshMaterialIndex);
    EXPECT_TRUE(module.m_UseMeshColors);
    EXPECT_FALSE(module.randomDirection);
    EXPECT_EQ(1u, module.random.GetState().y);
}

TEST_F(ShapeModuleStorage, StoredLayout)
{
    ExpectLayout<StoredShapeModule>(
        {"enabled bool", "type int", "radius float", "angle float", "length float", "boxX float", "boxY float",
         "boxZ float", "arc float", "placementMode int", "m_Mesh PPtr<Mesh>", "m_MeshRenderer PPtr<MeshRenderer>",
         "m_SkinnedMeshRenderer PPtr<SkinnedMeshRenderer>", "m_MeshMaterialIndex int", "m_MeshNormalOffset float",
         "m_UseMeshMaterialIndex bool", "m_UseMeshColors bool", "randomDirection bool"},
        {"enabled", "randomDirection"}, 2);
}

TEST_F(ShapeModuleStorage, RoundTripsInBothByteOrders)
{
    ExpectRoundTrip<StoredShapeModule>([](ShapeModule& module) {
        module.enabled = false;
        module.type = 13;
        module.radius = 2.5f;
        module.angle = 45.0f;
        module.length = 7.0f;
        module.boxX = 2.0f;
        module.boxY = 3.0f;
        module.boxZ = 4.0f;
        module.arc = 90.0f;
        module.placementMode = 2;
        module.m_Mesh.SetInstanceID(2);
        module.m_MeshRenderer.SetInstanceID(4);
        module.m_SkinnedMeshRenderer.SetInstanceID(6);
        module.m_MeshMaterialIndex = 3;
        module.m_MeshNormalOffset = 0.5f;
        module.m_UseMeshMaterialIndex = true;
        module.m_UseMeshColors = false;
        module.randomDirection = true;
    });
}

TEST_F(ShapeModuleStorage, ReferenceRemappingVisitsTheThreeMeshSources)
{
    StoredShapeModule* asset = MakeAsset<StoredShapeModule>();
    asset->module.m_Mesh.SetInstanceID(10);
    asset->module.m_MeshRenderer.SetInstanceID(12);
    asset->module.m_SkinnedMeshRenderer.SetInstanceID(14);
    TableRemap remap;
    remap.table = {{10, 20}, {12, 22}, {14, 24}};
    ReferenceRemapTransfer transfer(0, true, &remap);
    asset->module.Transfer(transfer);
    EXPECT_EQ(3u, remap.visits.size());
    EXPECT_EQ(20, asset->module.m_Mesh.GetInstanceID());
    EXPECT_EQ(22, asset->module.m_MeshRenderer.GetInstanceID());
    EXPECT_EQ(24, asset->module.m_SkinnedMeshRenderer.GetInstanceID());
}

TEST_F(ShapeModuleStorage, OutOfRangeStoredValuesAreClampedOnLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<StoredClampCase<ShapeModule>> cases = {
        {"type above the last", [](ShapeModule& m) { m.type = 15; },
         [](const ShapeModule& m) { EXPECT_EQ(14, m.type); }},
        {"negative type", [](ShapeModule& m) { m.type = -3; }, [](const ShapeModule& m) { EXPECT_EQ(0, m.type); }},
        {"placement mode above 2", [](ShapeModule& m) { m.placementMode = 1000; },
         [](const ShapeModule& m) { EXPECT_EQ(2, m.placementMode); }},
        {"negative placement mode", [](ShapeModule& m) { m.placementMode = -1; },
         [](const ShapeModule& m) { EXPECT_EQ(0, m.placementMode); }},
        {"wide angle", [](ShapeModule& m) { m.angle = 120.0f; },
         [](const ShapeModule& m) { EXPECT_EQ(90.0f, m.angle); }},
        {"negative angle", [](ShapeModule& m) { m.angle = -5.0f; },
         [](const ShapeModule& m) { EXPECT_EQ(0.0f, m.angle); }},
        {"NaN angle", [nan](ShapeModule& m) { m.angle = nan; }, [](const ShapeModule& m) { EXPECT_EQ(0.0f, m.angle); }},
        {"zero radius", [](ShapeModule& m) { m.radius = 0.0f; },
         [](const ShapeModule& m) { EXPECT_EQ(0.01f, m.radius); }},
        {"NaN radius", [nan](ShapeModule& m) { m.radius = nan; },
         [](const ShapeModule& m) { EXPECT_EQ(0.01f, m.radius); }},
        {"negative length and box",
         [](ShapeModule& m) {
             m.length = -1.0f;
             m.boxX = -2.0f;
             m.boxY = -3.0f;
             m.boxZ = -4.0f;
         },
         [](const ShapeModule& m) {
             EXPECT_EQ(0.0f, m.length);
             EXPECT_EQ(0.0f, m.boxX);
             EXPECT_EQ(0.0f, m.boxY);
             EXPECT_EQ(0.0f, m.boxZ);
         }},
        {"arc above a turn", [](ShapeModule& m) { m.arc = 720.0f; },
         [](const ShapeModule& m) { EXPECT_EQ(360.0f, m.arc); }},
        {"negative arc", [](ShapeModule& m) { m.arc = -10.0f; }, [](const ShapeModule& m) { EXPECT_EQ(0.0f, m.arc); }},
    };
    ExpectClampedOnLoad<StoredShapeModule>(cases);
}

TEST_F(ShapeModuleStorage, OlderConeBaseDiscReadsWithRandomDirection)
{
    for (int32_t type : {4, 5, 7}) {
        SCOPED_TRACE(type);
        StoredShapeModule* read = ReadOlder<StoredOlderShapeModule, StoredShapeModule>([type](ShapeModule& module) {
            module.type = type;
            module.randomDirection = false;
        });
        EXPECT_EQ(type, read->module.type);
        EXPECT_EQ(type == 4, read->module.randomDirection);
    }
    // Current data keeps the stored flag.
    StoredShapeModule* current =
        ReadOlder<StoredShapeModule, StoredShapeModule>([](ShapeModule& module) { module.randomDirection = false; });
    EXPECT_EQ(4, current->module.type);
    EXPECT_FALSE(current->module.randomDirection);
}
