#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Objects/DestroyObject.h"

#include <vector>

namespace {
using LightRegistryTest = LightTest;

std::vector<Light*> Walk()
{
    std::vector<Light*> lights;
    GetLightRegistry()->ForEach([&](Light& light) { lights.push_back(&light); });
    return lights;
}
} // namespace

TEST_F(LightRegistryTest, EnablingLinksAtTheTailAndDisablingUnlinks)
{
    Light* a = MakeLight("A");
    Light* b = MakeLight("B");
    Light* c = MakeLight("C");
    EXPECT_EQ(Walk(), (std::vector<Light*>{a, b, c}));
    EXPECT_EQ(GetLightRegistry()->GetCount(), 3u);

    a->SetEnabled(false);
    EXPECT_FALSE(a->IsInRegistry());
    EXPECT_EQ(Walk(), (std::vector<Light*>{b, c}));
    a->SetEnabled(true);
    EXPECT_EQ(Walk(), (std::vector<Light*>{b, c, a})) << "the last enabled comes last";

    // Deleting a light takes it out.
    DestroyObjectWithChecks(b);
    EXPECT_EQ(Walk(), (std::vector<Light*>{c, a}));
}

TEST_F(LightRegistryTest, ALightOfAnInactiveGameObjectIsNeverLinked)
{
    Light* light = MakeLight();
    GameObject* gameObject = light->GetGameObjectPtr();
    gameObject->SetActive(false);
    EXPECT_FALSE(light->IsInRegistry());
    light->SetEnabled(false);
    light->SetEnabled(true);
    EXPECT_FALSE(light->IsInRegistry());
    EXPECT_TRUE(GetLightRegistry()->IsEmpty());
    gameObject->SetActive(true);
    EXPECT_TRUE(light->IsInRegistry());
}

TEST_F(LightRegistryTest, GetLightsFiltersByTypeAndLayer)
{
    Light* point = MakeLight("Point");
    Light* spot = MakeLight("Spot");
    spot->SetType(kLightSpot);
    Light* maskedPoint = MakeLight("Masked");
    maskedPoint->SetCullingMask(~(1u << 5));
    std::vector<Light*> found;
    GetLightRegistry()->GetLights(kLightPoint, 5, found);
    EXPECT_EQ(found, (std::vector<Light*>{point}));
    found.clear();
    GetLightRegistry()->GetLights(kLightPoint, 4, found);
    EXPECT_EQ(found, (std::vector<Light*>{point, maskedPoint}));
    found.clear();
    GetLightRegistry()->GetLights(kLightPoint, 40, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(LightRegistryTest, WithoutARegistryLightsStillWork)
{
    DestroyLightRegistry();
    EXPECT_EQ(GetLightRegistry(), nullptr);
    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->IsInRegistry());
    light->SetEnabled(false);
    light->SetEnabled(true);
    CreateLightRegistry();
}

TEST_F(LightRegistryTest, DestroyingTheRegistryLeavesNoLightLinked)
{
    Light* light = MakeLight();
    ASSERT_TRUE(light->IsInRegistry());
    DestroyLightRegistry();
    EXPECT_FALSE(light->IsInRegistry());
    light->SetEnabled(false);
    CreateLightRegistry();
}
