#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <utility>

namespace {
// Logs every visit and answers a fixed remapping.
class LoggingRemap : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        visits.push_back({instanceID, metaFlags});
        return instanceID == 0 ? 0 : instanceID * 100;
    }
    std::vector<std::pair<int, uint32_t>> visits;
};
} // namespace

using ReferenceRemap = SerializeTest;

TEST_F(ReferenceRemap, VisitsEveryReferenceWithItsFlagsAndWritesBackOnRequest)
{
    MixedAsset* asset = Produce<MixedAsset>();
    asset->SetName("kept");
    asset->m_Owner.SetInstanceID(-12);
    asset->m_Plain.SetInstanceID(44);
    asset->m_Slots.push_back(TargetSlot{1.0f, PPtr<Object>(-14)});
    asset->m_Slots.push_back(TargetSlot{2.0f, PPtr<Object>(0)});
    const std::vector<std::pair<int, uint32_t>> expected = {
        {-12, kFollowReferenceMetaFlag}, {44, 0}, {-14, kFollowReferenceMetaFlag}, {0, kFollowReferenceMetaFlag}};

    LoggingRemap readOnly;
    ReferenceRemapTransfer visit(0, false, &readOnly);
    asset->VirtualTransferVisitPPtrs(visit);
    EXPECT_EQ(readOnly.visits, expected);
    EXPECT_EQ(asset->m_Owner.GetInstanceID(), -12);

    LoggingRemap remap;
    ReferenceRemapTransfer writeBack(0, true, &remap);
    asset->VirtualTransferVisitPPtrs(writeBack);
    EXPECT_EQ(remap.visits, expected);
    EXPECT_EQ(asset->m_Owner.GetInstanceID(), -1200);
    EXPECT_EQ(asset->m_Plain.GetInstanceID(), 4400);
    EXPECT_EQ(asset->m_Slots[0].target.GetInstanceID(), -1400);
    EXPECT_EQ(asset->m_Slots[1].target.GetInstanceID(), 0);
    // Non-reference fields are untouched.
    EXPECT_STREQ(asset->GetName(), "kept");
    EXPECT_EQ(asset->m_Slots[1].weight, 2.0f);
}

TEST_F(ReferenceRemap, MetaFlagsOfEnclosingFieldsReachNestedReferences)
{
    ReferenceRemapTransfer transfer(0, false);
    transfer.PushMetaFlags(0x10000);
    transfer.PushMetaFlags(0x1);
    LoggingRemap remap;
    transfer.SetGenerateIDFunctor(&remap);
    PPtr<Object> reference(-20);
    transfer.Transfer(reference, "m_Reference", kFollowReferenceMetaFlag);
    transfer.PopMetaFlags();
    transfer.Transfer(reference, "m_Reference");
    transfer.PopMetaFlags();
    transfer.PopMetaFlags(); // one pop too many keeps the base entry
    transfer.Transfer(reference, "m_Reference");
    EXPECT_EQ(remap.visits, (std::vector<std::pair<int, uint32_t>>{{-20, 0x10041}, {-20, 0x10000}, {-20, 0}}));
}

TEST_F(ReferenceRemap, DependenciesFollowOnlyFlaggedReferencesAndEndOnCycles)
{
    MixedAsset* root = Produce<MixedAsset>();
    MixedAsset* owner = Produce<MixedAsset>();
    MixedAsset* slotTarget = Produce<MixedAsset>();
    MixedAsset* plain = Produce<MixedAsset>();
    root->m_Owner = owner;
    root->m_Plain = plain;
    root->m_Slots.push_back(TargetSlot{1.0f, PPtr<Object>(slotTarget)});
    owner->m_Owner = root; // a cycle through flagged references
    owner->m_Plain = plain;
    slotTarget->m_Owner.SetInstanceID(-99999); // names nothing: skipped

    InstanceIDSet dependencies;
    CollectDependencies(root->GetInstanceID(), dependencies);
    EXPECT_EQ(dependencies,
              (InstanceIDSet{root->GetInstanceID(), owner->GetInstanceID(), slotTarget->GetInstanceID()}));

    InstanceIDSet none;
    CollectDependencies(0, none);
    EXPECT_TRUE(none.empty());
}
