#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <cstdio>
#include <cstring>

class PhysicMaterialTest : public PhysicsSceneTest
{
protected:
    PhysicMaterial& MakeMaterial(const char* name)
    {
        auto* material = Produce<PhysicMaterial>();
        material->Reset();
        material->SetName(name);
        material->AwakeAfterLoad(0);
        return *material;
    }
};

TEST_F(PhysicMaterialTest, ScriptCombineModesSwapMinimumAndMultiply)
{
    PhysicMaterial& material = MakeMaterial("Ice");
    struct Case
    {
        int script, stored;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{3, 3}, Case{7, 0}, Case{-1, 0}}) {
        material.SetFrictionCombine(c.script);
        material.SetBounceCombine(c.script);
        EXPECT_EQ(material.GetStoredFrictionCombine(), c.stored) << c.script;
        EXPECT_EQ(material.GetStoredBounceCombine(), c.stored) << c.script;
        EXPECT_EQ(material.GetFrictionCombine(), c.stored == 0 ? 0 : c.script) << c.script;
        EXPECT_EQ(static_cast<int>(material.GetKitMaterial()->getFrictionCombineMode()), c.stored);
    }
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreClampedAndReported)
{
    PhysicMaterial& material = MakeMaterial("Rubber");
    struct Case
    {
        const char* field;
        void (PhysicMaterial::*set)(float);
        float (PhysicMaterial::*get)() const;
        float value, stored;
        bool reported;
    };
    const Case cases[] = {
        {"bounciness", &PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 1.5f, 1.0f, true},
        {"bounciness", &PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, -0.2f, 0.0f, true},
        {"bounciness", &PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 0.5f, 0.5f, false},
        {"dynamicFriction", &PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, -1.0f, 0.0f, true},
        {"dynamicFriction", &PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, 3.0f, 3.0f, false},
        {"staticFriction", &PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, -1.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        g_Reports.clear();
        {
            ReportCapture capture;
            (material.*c.set)(c.value);
        }
        EXPECT_EQ((material.*c.get)(), c.stored);
        char expected[128];
        std::snprintf(expected, sizeof(expected), "Physics material Rubber cannot have %s = %f", c.field, c.value);
        EXPECT_EQ(CountReports(expected), c.reported ? 1u : 0u);
    }
    EXPECT_EQ(material.GetKitMaterial()->getRestitution(), 0.5f);
    EXPECT_EQ(material.GetKitMaterial()->getDynamicFriction(), 3.0f);
}

TEST_F(PhysicMaterialTest, InstancesAreMadeOncePerCollider)
{
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0), "BoxCollider");
    auto* collider = Find<BoxCollider>(wall);
    PhysicMaterial& shared = MakeMaterial("Stone");
    shared.SetBounciness(0.25f);

    PhysicMaterial* copy = InstantiatePhysicMaterial(&shared, collider);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &shared);
    EXPECT_STREQ(copy->GetName(), "Stone (Instance)");
    EXPECT_EQ(copy->GetBounciness(), 0.25f);
    EXPECT_NE(copy->GetKitMaterial(), nullptr);
    EXPECT_EQ(InstantiatePhysicMaterial(copy, collider), copy);

    PhysicMaterial* fresh = InstantiatePhysicMaterial(nullptr, collider);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(fresh->GetStaticFriction(), 0.6f);

    // The collider's shape takes its material's kit material.
    collider->SetMaterial(copy->GetInstanceID());
    EXPECT_EQ(collider->GetShape()->getMaterial(), copy->GetKitMaterial());
}

TEST_F(PhysicMaterialTest, OldBouncynessLoadsAndEveryModeRoundTrips)
{
    PhysicMaterial& source = MakeMaterial("Old");
    source.SetBounciness(0.75f);
    source.SetFrictionCombine(3);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes));
    const TypeTree tree = StoredTree("PhysicMaterial", [](TypeTreeBuilder& b) {
        EngineString name;
        float value = 0;
        int32_t mode = 0;
        b.Transfer(name, "m_Name");
        b.Align();
        b.Transfer(value, "dynamicFriction", 2048);
        b.Transfer(value, "staticFriction", 2048);
        b.Transfer(value, "bouncyness", 2048);
        b.Transfer(mode, "frictionCombine");
        b.Transfer(mode, "bounceCombine");
    });
    auto* loaded = Produce<PhysicMaterial>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*loaded, tree, bytes));
    EXPECT_EQ(loaded->GetBounciness(), 0.75f);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<PhysicMaterial>();
        ASSERT_TRUE(CopyThrough(mode, source, *copy));
        EXPECT_EQ(copy->GetBounciness(), 0.75f);
        EXPECT_EQ(copy->GetStoredFrictionCombine(), 3);
    }
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialFeedsTheDefaultKitMaterial)
{
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0), "BoxCollider");
    PxMaterial* kitDefault = GetKitDefaultMaterial();
    // Shapes without a material use the default kit material.
    EXPECT_EQ(Find<BoxCollider>(wall)->GetShape()->getMaterial(), kitDefault);

    PhysicMaterial& material = MakeMaterial("Default");
    auto* source = Produce<PhysicsManager>();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    // m_DefaultMaterial follows m_Gravity: the instance ID is the first word after the 12 bytes of gravity.
    const int id = material.GetInstanceID();
    std::memcpy(bytes.data() + 12, &id, sizeof(id));
    ASSERT_TRUE(ReadObjectFromBuffer(*m_Manager, bytes));
    m_Manager->ApplyDefaultMaterial();
    EXPECT_EQ(m_Manager->GetDefaultMaterialCache(), &material);

    // Bounciness reaches the kit at once, friction at the next update.
    material.SetBounciness(0.4f);
    EXPECT_EQ(kitDefault->getRestitution(), 0.4f);
    material.SetDynamicFriction(0.1f);
    EXPECT_EQ(kitDefault->getDynamicFriction(), 0.6f);
    m_Manager->ApplyDefaultMaterial();
    EXPECT_EQ(kitDefault->getDynamicFriction(), 0.1f);
}

TEST_F(PhysicMaterialTest, AFullMaterialTableIsReportedAndTheShapeFallsBack)
{
    FailPhysicsKitCall("PxPhysics::createMaterial");
    g_Reports.clear();
    PhysicMaterial* material = nullptr;
    {
        ReportCapture capture;
        material = &MakeMaterial("One Too Many");
    }
    EXPECT_EQ(CountReports("Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                           "are allowed."),
              1u);
    EXPECT_EQ(material->GetKitMaterial(), nullptr);
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0), "BoxCollider");
    auto* collider = Find<BoxCollider>(wall);
    collider->SetMaterial(material->GetInstanceID());
    collider->ReCreate();
    EXPECT_EQ(collider->GetShape()->getMaterial(), GetKitDefaultMaterial());

    // Shutdown gives every kit material back.
    PhysicMaterial& kept = MakeMaterial("Kept");
    ASSERT_NE(kept.GetKitMaterial(), nullptr);
    ReleaseAllKitMaterials();
    EXPECT_EQ(kept.GetKitMaterial(), nullptr);
}
