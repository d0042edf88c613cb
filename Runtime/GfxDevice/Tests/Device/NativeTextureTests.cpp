#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

namespace {
class NativeTextures : public testing::Test
{
protected:
    void SetUp() override { TextureIdMap::Initialize(); }
    void TearDown() override { TextureIdMap::Uninitialize(); }

    RecordingGfxDevice device;
};
} // namespace

TEST_F(NativeTextures, SecondRegistrationUnderAnIdWins)
{
    int first = 0, second = 0;
    device.RegisterNativeTexture(40, &first, 0);
    device.RegisterNativeTexture(40, &second, 0);
    EXPECT_EQ(TextureIdMap::Find(40), &second);
    EXPECT_EQ(TextureIdMap::Count(), 1u);

    device.UnregisterNativeTexture(41);
    EXPECT_EQ(TextureIdMap::Find(40), &second) << "unregistering an unknown ID does nothing";
    device.UnregisterNativeTexture(40);
    EXPECT_EQ(TextureIdMap::Find(40), nullptr);
    device.UnregisterNativeTexture(40);
    EXPECT_EQ(TextureIdMap::Count(), 0u);
}

TEST_F(NativeTextures, MapSurvivesGrowthShrinkingAndReservedKeys)
{
    static int s_Textures[600];
    for (int id = 11; id < 611; ++id)
        TextureIdMap::Update(id, &s_Textures[id - 11]);
    for (int id = 11; id < 611; id += 2)
        TextureIdMap::Remove(id);
    for (int id = 11; id < 611; ++id)
        EXPECT_EQ(TextureIdMap::Find(id), id % 2 ? nullptr : &s_Textures[id - 11]) << id;
    EXPECT_EQ(TextureIdMap::Count(), 300u);

    // The empty and deleted marks are never stored.
    TextureIdMap::Update(-1, &s_Textures[0]);
    TextureIdMap::Update(-2, &s_Textures[0]);
    EXPECT_EQ(TextureIdMap::Find(-1), nullptr);
    EXPECT_EQ(TextureIdMap::Find(-2), nullptr);
    TextureIdMap::Remove(-2);
    EXPECT_EQ(TextureIdMap::Count(), 300u);
}

TEST(TextureIdMapLifetime, AnswersNullWithoutTheMap)
{
    ASSERT_FALSE(TextureIdMap::IsInitialized());
    int texture = 0;
    TextureIdMap::Update(12, &texture);
    EXPECT_EQ(TextureIdMap::Find(12), nullptr);
    TextureIdMap::Remove(12);
}
