#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
using PhysicsMaterial2DTest = Physics2DTest;

TEST_F(PhysicsMaterial2DTest, AScriptMadeMaterialStartsWithTheDefaultsAndItsName)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript("Ice");
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectInInstanceIDMap(material->GetInstanceID()), material);
    EXPECT_STREQ(material->GetName(), "Ice");
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
}

TEST_F(PhysicsMaterial2DTest, SettersAndTheConsistencyCheckClampToTheRange)
{
    PhysicsMaterial2D& material = *PhysicsMaterial2D::CreateFromScript("Rubber");
    struct Case
    {
        float value, stored;
    };
    for (const Case& c : {Case{-1, 0}, Case{250000, 100000}, Case{2, 2}, Case{0.5f, 0.5f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.value);
        material.SetFriction(c.value);
        material.SetBounciness(c.value);
        EXPECT_EQ(material.GetFriction(), c.stored);
        EXPECT_EQ(material.GetBounciness(), c.stored);
    }

    // Stored values pass through the consistency check as the loader runs it.
    PhysicsMaterial2D& source = *PhysicsMaterial2D::CreateFromScript("Stored");
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes));
    const float friction = -3.0f;
    const float bounciness = 1e9f;
    std::memcpy(bytes.data() + bytes.size() - 8, &friction, 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &bounciness, 4);
    auto* loaded = Produce<PhysicsMaterial2D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes));
    EXPECT_EQ(loaded->GetFriction(), -3.0f);
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetFriction(), 0.0f);
    EXPECT_EQ(loaded->GetBounciness(), 100000.0f);
}

TEST_F(PhysicsMaterial2DTest, StoredFrictionAndBouncinessRoundTripInBothByteOrders)
{
    PhysicsMaterial2D& source = *PhysicsMaterial2D::CreateFromScript("Bouncy");
    source.SetFriction(2);
    source.SetBounciness(0.5f);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<PhysicsMaterial2D>();
        ASSERT_TRUE(CopyThrough(mode, source, *copy));
        EXPECT_STREQ(copy->GetName(), "Bouncy");
        EXPECT_EQ(copy->GetFriction(), 2.0f);
        EXPECT_EQ(copy->GetBounciness(), 0.5f);
    }
    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_EQ(ChildNames(tree, ""), (std::vector<std::string>{"m_Name", "friction", "bounciness"}));
    const TypeTreeIterator friction = TypeTreeIterator(&tree, 0).FindChildByPath("friction");
    EXPECT_EQ(friction.Node().m_MetaFlag & 0x800u, 0x800u);
    EXPECT_EQ(friction.Node().m_ByteSize, 4);
}
} // namespace
