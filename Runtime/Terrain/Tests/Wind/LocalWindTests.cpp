#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Terrain/Tests/Wind/WindFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace local_wind_tests {

class LocalWindTest : public TreeWindTest
{
protected:
    // A tree as the manager sees it: its bounds, its block slot and its clocks.
    struct Client
    {
        AABB bounds{Vector3f(0, 1, 0), Vector3f(1, 1, 1)};
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindInstanceTimers timers;
    };

    const SpeedTreeWind* Request(Client& client, SpeedTreeWindAsset& asset)
    {
        return Manager().RequestWindAndAdvanceTimers(client.timers, client.slot, client.bounds, asset);
    }

    static std::vector<Vector4f> Vectors(const ShaderPropertySheet& sheet)
    {
        std::vector<Vector4f> vectors;
        for (int i = sheet.GetRangeBegin(kShaderPropVector); i < sheet.GetRangeEnd(kShaderPropVector); ++i)
            vectors.push_back(sheet.GetVectorAt(i));
        return vectors;
    }
};

bool AnyNonZero(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f)
            return true;
    return false;
}

// Loaded assets join the shared winds once and leave them at deletion; unregistering a wind never registered, or
// releasing a block the manager never handed out, changes nothing. The wind slot of the player loop runs the advance.
TEST_F(LocalWindTest, AssetsRegisterTheirWindAndThePlayerLoopAdvancesIt)
{
    SpeedTreeWindAsset* first = MakeAsset();
    SpeedTreeWindAsset* second = MakeAsset();
    first->AwakeAfterLoad(0);
    EXPECT_EQ(2u, Manager().GetSharedWindCount());

    SpeedTreeWind stranger;
    Manager().UnregisterSharedWind(stranger);
    SpeedTreeLocalWind unknown;
    Manager().ReleaseLocalWind(&unknown);
    Manager().ReleaseLocalWind(nullptr);
    EXPECT_EQ(2u, Manager().GetSharedWindCount());
    EXPECT_EQ(0u, Manager().GetLocalWindCount());

    // The second stays shared: a breeze's request flags it.
    MakeBreeze(0.5f);
    DestroyObjectWithChecks(first);
    EXPECT_EQ(1u, Manager().GetSharedWindCount());
    Client client;
    EXPECT_EQ(&second->m_Wind, Request(client, *second));

    ASSERT_NE(nullptr, GetPlayerLoopCallbacks().WindPreUpdate);
    clock.SetAll(2.5);
    GetPlayerLoopCallbacks().WindPreUpdate();
    EXPECT_EQ(2.5f, Manager().GetTime());
    EXPECT_EQ(2.5, second->m_Wind.GetLastTime());
    EXPECT_FALSE(Manager().IsSharedWindFlagged(second->m_Wind));
    SpeedTreeLocalWindManager::Cleanup();
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().WindPreUpdate);
}

// One breeze and 100 trees of one asset: one state is advanced per frame, and every tree uploads the same table but
// its own clocks.
TEST_F(LocalWindTest, TreesUnderOneBreezeShareOneStateApartFromTheirClocks)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    MakeBreeze(0.5f);
    std::vector<Client> trees(100);
    for (size_t k = 0; k < trees.size(); ++k) {
        trees[k].bounds.m_Center = Vector3f(float(k), 1, 0);
        trees[k].timers.m_Clocks[0] = float(k);
    }
    for (int frame = 1; frame <= 3; ++frame) {
        Frame(0.1f * float(frame));
        if (frame > 1) {
            EXPECT_EQ(double(0.1f * float(frame)), asset->m_Wind.GetLastTime());
            EXPECT_TRUE(AnyNonZero(asset->m_Wind.GetOscillationDeltas(), kWindOscillations));
        }
        for (Client& tree : trees)
            EXPECT_EQ(&asset->m_Wind, Request(tree, *asset));
    }
    EXPECT_EQ(0u, Manager().GetLocalWindCount());

    ShaderPropertySheet reference(kMemTerrain);
    PrepareWindProperties(reference, false);
    FillWindProperties(reference, false, &asset->m_Wind, trees[0].timers);
    EXPECT_EQ(1.0f, GetWindEnabled(reference));
    const Vector4f direction = GetWindVector(reference, kST_WindVector);
    EXPECT_NEAR(1.0f, direction.x, 1e-5f) << "the breeze blows towards +x";
    for (size_t k = 1; k < trees.size(); ++k) {
        ShaderPropertySheet sheet(kMemTerrain);
        PrepareWindProperties(sheet, false);
        FillWindProperties(sheet, false, &asset->m_Wind, trees[k].timers);
        std::vector<Vector4f> mine = Vectors(sheet);
        std::vector<Vector4f> theirs = Vectors(reference);
        ASSERT_EQ(15u, mine.size());
        EXPECT_EQ(trees[k].timers.m_Clocks[0], mine[kST_WindGlobal].x) << "clock 0 is the tree's own";
        EXPECT_NE(theirs[kST_WindGlobal].x, mine[kST_WindGlobal].x);
        mine[kST_WindGlobal].x = theirs[kST_WindGlobal].x;
        EXPECT_EQ(0, std::memcmp(mine.data(), theirs.data(), sizeof(Vector4f) * mine.size())) << k;
    }
}

// Without zones the shared wind rests: requests return null, clocks return to zero, and the sheets hold zeros.
TEST_F(LocalWindTest, WithoutZonesRequestsReturnNullAndSheetsRest)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    Client tree;
    tree.timers.m_Clocks[3] = 2.0f;
    for (float t : {0.1f, 0.2f}) {
        Frame(t);
        EXPECT_EQ(nullptr, Request(tree, *asset));
    }
    EXPECT_FALSE(Manager().IsSharedWindFlagged(asset->m_Wind));
    EXPECT_EQ(0.0f, tree.timers.m_Clocks[3]);
    for (bool billboard : {false, true}) {
        ShaderPropertySheet sheet(kMemTerrain);
        PrepareWindProperties(sheet, billboard);
        sheet.SetFloat(FastPropertyName("_WindEnabled"), 1.0f);
        sheet.ComputeHash();
        FillWindProperties(sheet, billboard, nullptr, tree.timers);
        EXPECT_EQ(0.0f, GetWindEnabled(sheet));
        EXPECT_EQ(billboard ? 4 : 16, sheet.GetPropertyCount());
        for (const Vector4f& v : Vectors(sheet))
            EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
        EXPECT_EQ(Manager().GetRestingHash(billboard), sheet.GetHash());

        // A resting sheet is not written again: a value slipped in behind the hash stays.
        sheet.SetFloat(FastPropertyName("_WindEnabled"), 5.0f);
        FillWindProperties(sheet, billboard, nullptr, tree.timers);
        EXPECT_EQ(5.0f, GetWindEnabled(sheet));
    }
}

// A tree entering a sphere while the breeze blows gets a block starting from the shared state; leaving, it keeps
// the block until its wind has settled on the breeze, then the pool takes it back (and hands the same block out).
TEST_F(LocalWindTest, ASphereLendsABlockUntilTheWindSettles)
{
    SpeedTreeWindAsset* asset = MakeAsset(0.5f);
    MakeBreeze(0.5f);
    Client tree;
    Frame(0.1f);
    EXPECT_EQ(&asset->m_Wind, Request(tree, *asset));
    Frame(0.3f);
    EXPECT_EQ(&asset->m_Wind, Request(tree, *asset));
    ASSERT_TRUE(asset->m_Wind.GetCurrentStrength() > 0.0f) << "the shared wind is moving";

    WindZone& gust = MakeSphere(Vector3f(0, 1, -3), 10.0f, 0.75f);
    const SpeedTreeWind* local = Request(tree, *asset);
    ASSERT_NE(nullptr, tree.slot);
    EXPECT_EQ(&tree.slot->wind, local);
    EXPECT_EQ(1u, Manager().GetLocalWindCount());
    EXPECT_EQ(asset->m_Wind.GetCurrentStrength(), local->GetCurrentStrength()) << "no jump";
    EXPECT_EQ(asset->m_Wind.GetLastTime(), local->GetLastTime());
    EXPECT_GT(local->GetTargetStrength(), 0.5f) << "the sphere adds to the breeze";
    SpeedTreeLocalWind* block = tree.slot;

    gust.SetEnabled(false);
    int frames = 0;
    float t = 0.3f;
    while (tree.slot && frames < 100) {
        Frame(t += 0.1f);
        ++frames;
        const SpeedTreeWind* wind = Request(tree, *asset);
        if (tree.slot) {
            EXPECT_EQ(&tree.slot->wind, wind);
        } else {
            EXPECT_EQ(&asset->m_Wind, wind) << "back on the shared wind";
        }
    }
    EXPECT_GT(frames, 2) << "kept while the wind turns back";
    EXPECT_EQ(nullptr, tree.slot);
    EXPECT_EQ(0u, Manager().GetLocalWindCount());
    gust.SetEnabled(true);
    Request(tree, *asset);
    EXPECT_EQ(block, tree.slot) << "the pool had the block back";
}

// Two requests for one block in a frame flag it once: it is advanced once. With the shared wind resting the block
// starts from the asset's parameters.
TEST_F(LocalWindTest, ABlockRequestedTwiceIsAdvancedOnce)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    MakeSphere(Vector3f(0, 1, -3), 10.0f, 0.5f);
    Client tree;
    Frame(0.1f);
    const SpeedTreeWind* wind = Request(tree, *asset);
    ASSERT_NE(nullptr, tree.slot);
    EXPECT_EQ(&tree.slot->wind, wind);
    EXPECT_EQ(1.0f, tree.slot->wind.m_Parameters.m_sParams.m_afOscillations[4][2]) << "the asset's parameters";
    EXPECT_EQ(wind, Request(tree, *asset));
    EXPECT_EQ(1u, Manager().GetLocalWindCount());
    Frame(0.2f);
    EXPECT_TRUE(AnyNonZero(wind->GetOscillationDeltas(), kWindOscillations)) << "a second advance would leave 0";
    EXPECT_FALSE(Manager().IsSharedWindFlagged(asset->m_Wind)) << "the resting shared wind was not asked for";
}

} // namespace local_wind_tests
