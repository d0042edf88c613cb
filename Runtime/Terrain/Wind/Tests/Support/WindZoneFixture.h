#pragma once

#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

// The player's objects with wind zones registered and the zone list made for each test.
class WindZoneTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterWindZoneClassCallbacks(); }
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        WindZoneList::Initialize();
    }
    void TearDown() override
    {
        WindZoneList::Cleanup();
        PlayerObjectTest::TearDown();
    }

    // A zone at position whose forward axis is turned by yaw radians about y (+z turns towards +x).
    static WindZone& MakeZone(const char* name, const Vector3f& position = Vector3f(0, 0, 0), float yaw = 0.0f)
    {
        GameObject& gameObject = MakePlacedGameObject(name, position, "WindZone");
        gameObject.QueryTransform()->SetRotation(Quaternionf(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)));
        return *FindComponentOf<WindZone>(gameObject);
    }
};
