#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace {
class CountedAudio : public AudioModuleInterface
{
public:
    explicit CountedAudio(int drivers) : m_Drivers(drivers) {}
    int GetOutputDriverCount() override { return m_Drivers; }

private:
    int m_Drivers;
};

TEST(ModuleInterfaces, AudioOutputDriversNeedTheAudioModuleAndADriver)
{
    ASSERT_EQ(GetAudioModuleInterface(), nullptr);
    EXPECT_FALSE(HasAudioOutputDrivers());

    CountedAudio silent(0);
    SetAudioModuleInterface(&silent);
    EXPECT_FALSE(HasAudioOutputDrivers());

    CountedAudio speakers(2);
    SetAudioModuleInterface(&speakers);
    EXPECT_EQ(GetAudioModuleInterface(), &speakers);
    EXPECT_TRUE(HasAudioOutputDrivers());

    SetAudioModuleInterface(nullptr);
    EXPECT_FALSE(HasAudioOutputDrivers());
}

TEST(ModuleInterfaces, EachSlotKeepsItsOwnInterface)
{
    // Distinct stand-in addresses: a slot wired to another slot's storage would answer the wrong one.
    int storage[2] = {};
    auto* physics = reinterpret_cast<PhysicsModuleInterface*>(&storage[0]);
    auto* vr = reinterpret_cast<VRDevice*>(&storage[1]);
    SetPhysicsModuleInterface(physics);
    SetVRModuleInterface(vr);
    EXPECT_EQ(GetPhysicsModuleInterface(), physics);
    EXPECT_EQ(GetVRModuleInterface(), vr);
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    EXPECT_EQ(GetPhysics2DModuleInterface(), nullptr);
    SetPhysicsModuleInterface(nullptr);
    SetVRModuleInterface(nullptr);
    EXPECT_EQ(GetPhysicsModuleInterface(), nullptr);
}
} // namespace
