#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

namespace {
// An asset whose layout changed twice: version 1 stored half the width, and before version 3 every asset was
// enabled. Its one routine converts in whichever mode meets the older data.
class VersionedAsset : public NamedObject
{
public:
    static constexpr int kClassID = 312;
    static constexpr int kLayoutVersion = 3;
    VersionedAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        if (transfer.IsCurrentVersion())
            return;
        if (transfer.IsStoredVersion(1))
            m_Width *= 2;
        if (transfer.IsStoredVersionAtMost(2))
            m_Enabled = true;
    }

    static void RegisterClass() { RegisterDerivedClass<VersionedAsset, NamedObject>("VersionedAsset", false); }

    float m_Width = 0;
    bool m_Enabled = false;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(VersionedAsset)

// The stored layout of the given version; version 1 had no m_Enabled.
TypeTree StoredLayout(int version)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "VersionedAsset", nullptr, 0);
    builder.SetVersion(version);
    EngineString name;
    builder.Transfer(name, "m_Name");
    builder.Align();
    float width = 0;
    builder.Transfer(width, "m_Width");
    if (version > 1) {
        bool enabled = false;
        builder.Transfer(enabled, "m_Enabled");
        builder.Align();
    }
    builder.EndTransfer();
    return tree;
}
} // namespace

class LayoutVersions : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(VersionedAsset::kClassID, &VersionedAsset::RegisterClass, nullptr, nullptr, nullptr);
        SerializeTest::SetUp();
    }
};

TEST_F(LayoutVersions, OneRoutineConvertsOlderLayoutsAndLeavesTheCurrentOneInEveryMode)
{
    VersionedAsset* current = Produce<VersionedAsset>();
    current->m_Width = 1.5f;
    TypeTree generated;
    GenerateTypeTree(*current, generated);
    EXPECT_EQ(generated.Nodes()[0].m_Version, VersionedAsset::kLayoutVersion);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*current, buffer));

    VersionedAsset* copy = Produce<VersionedAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer));
    EXPECT_EQ(copy->m_Width, 1.5f);
    EXPECT_FALSE(copy->m_Enabled);

    struct Case
    {
        int storedVersion;
        float width;
        bool enabled;
    };
    const Case cases[] = {{1, 3.0f, true}, {2, 1.5f, true}, {3, 1.5f, false}};
    for (const Case& c : cases) {
        ByteBuilder stored;
        stored.Put(int32_t(0)).Put(1.5f).Put(uint8_t(0)).Pad();
        VersionedAsset* read = Produce<VersionedAsset>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, StoredLayout(c.storedVersion), stored.Array()));
        EXPECT_EQ(read->m_Width, c.width) << "version " << c.storedVersion;
        EXPECT_EQ(read->m_Enabled, c.enabled) << "version " << c.storedVersion;
    }
}
