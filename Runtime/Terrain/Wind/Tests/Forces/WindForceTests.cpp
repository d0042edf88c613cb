#include "Runtime/Terrain/Wind/Tests/Support/WindZoneFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wind_force_tests {

constexpr float kHalfTurn = 3.14159265f;
constexpr float kQuarterTurn = kHalfTurn * 0.5f;

void ExpectForce(const Vector4f& expected, const Vector4f& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// The pulse written out from its description, in float.
float Pulse(const WindZone& zone, const AABB& bounds, float time)
{
    const float phase =
        zone.m_WindPulseFrequency * (time * 3.1415927f) + bounds.m_Center.x * 0.1f + bounds.m_Center.z * 0.1f;
    const float sum = std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase);
    return 1.0f + zone.m_WindPulseMagnitude * (sum * 0.333f);
}

TEST_F(WindZoneTest, NoZonesGiveNoForceAndNoSpeedTreeWind)
{
    const AABB bounds(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    ExpectForce(Vector4f(0, 0, 0, 0), WindZoneList::Get()->ComputeWindForce(bounds, 5.0f), 0.0f);
    for (int32_t mode : {0, 1}) {
        const Vector3f sum = WindZoneList::Get()->SumSpeedTreeWind(mode, bounds);
        EXPECT_EQ(0.0f, sum.x);
        EXPECT_EQ(0.0f, sum.y);
        EXPECT_EQ(0.0f, sum.z);
    }
}

// Directional wind follows the turned forward axis with the pulse of the time and the bounds' centre; the sample
// point is half-way between the centre and the top face.
TEST_F(WindZoneTest, DirectionalForceFollowsTheForwardAxisWithThePulse)
{
    WindZone& zone = MakeZone("East", Vector3f(50, 0, 50), kQuarterTurn);
    zone.m_WindMain = 2.0f;
    zone.m_WindTurbulence = 0.5f;
    zone.m_WindPulseFrequency = 0.3f;
    const AABB bounds(Vector3f(4, 1, -6), Vector3f(2, 3, 2));
    const float pulse = Pulse(zone, bounds, 7.0f);
    ASSERT_GT(std::fabs(pulse - 1.0f), 0.01f) << "the case must show the pulse";
    ExpectForce(Vector4f(2.0f * pulse, 0, 0, 0.5f * pulse), zone.ComputeWindForce(bounds, 7.0f));
    const Vector3f point = WindSamplePoint(bounds);
    EXPECT_EQ(Vector3f(4, 2.5f, -6), point);

    Vector3f direction;
    float strength = 0.0f;
    ASSERT_TRUE(zone.ComputeSpeedTreeWind(bounds, direction, strength));
    EXPECT_NEAR(1.0f, direction.x, 1e-6f);
    EXPECT_NEAR(0.0f, direction.z, 1e-6f);
    EXPECT_EQ(2.0f, strength) << "no pulse in the tree wind";
}

// A spherical zone scales by the falloff from its position to the bounds and points from itself to the sample
// point; the tree wind only asks whether it reaches.
TEST_F(WindZoneTest, SphericalZonesReachByTheirRadius)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const struct
    {
        const char* name;
        Vector3f position;
        float radius;
        float falloff; // 0 for out of reach
    } cases[] = {
        {"inside the bounds", Vector3f(0.5f, -0.5f, 0), 2.0f, 1.0f},
        {"half the radius squared away", Vector3f(3, 0, 0), 2.0f * std::sqrt(2.0f), 0.5f},
        {"just out of reach", Vector3f(3, 0, 0), 1.9999f, 0.0f},
        {"exactly at the radius", Vector3f(3, 0, 0), 2.0f, 0.0f},
        {"radius 0 inside", Vector3f(0, 0, 0), 0.0f, 0.0f},
        {"radius NaN", Vector3f(0, 0, 0), std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindZone& zone = MakeZone(c.name, c.position);
        zone.m_Mode = WindZone::kSpherical;
        zone.m_Radius = c.radius;
        zone.m_WindMain = 3.0f;
        zone.m_WindTurbulence = 2.0f;
        zone.m_WindPulseMagnitude = 0.0f;
        const Vector4f force = zone.ComputeWindForce(bounds, 1.0f);
        Vector3f direction;
        float strength = 0.0f;
        const bool reaches = zone.ComputeSpeedTreeWind(bounds, direction, strength);
        EXPECT_EQ(c.falloff > 0.0f, reaches);
        if (c.falloff == 0.0f) {
            ExpectForce(Vector4f(0, 0, 0, 0), force, 0.0f);
            zone.GetGameObjectPtr()->SetActive(false);
            continue;
        }
        const Vector3f v = Normalize(WindSamplePoint(bounds) - c.position);
        ExpectForce(Vector4f(3.0f * v.x * c.falloff, 3.0f * v.y * c.falloff, 3.0f * v.z * c.falloff, 2.0f * c.falloff),
                    force, 1e-5f);
        EXPECT_NEAR(v.x, direction.x, 1e-6f);
        EXPECT_NEAR(v.y, direction.y, 1e-6f);
        EXPECT_EQ(3.0f, strength) << "the falloff does not scale the tree wind";
        zone.GetGameObjectPtr()->SetActive(false);
    }
}

// A zone sitting on the sample point has no direction: its force is zero but its turbulence stays.
TEST_F(WindZoneTest, SphericalZoneAtTheSamplePointHasAZeroDirection)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 2, 1));
    WindZone& zone = MakeZone("Centre", WindSamplePoint(bounds));
    zone.m_Mode = WindZone::kSpherical;
    zone.m_WindPulseMagnitude = 0.0f;
    ExpectForce(Vector4f(0, 0, 0, 1.0f), zone.ComputeWindForce(bounds, 0.0f), 0.0f);
    Vector3f direction(9, 9, 9);
    float strength = 0.0f;
    ASSERT_TRUE(zone.ComputeSpeedTreeWind(bounds, direction, strength));
    EXPECT_EQ(Vector3f(0, 0, 0), direction);
}

// Opposite directional zones cancel in the tree sum; mode 2 blows as a sphere but neither tree sum takes it; a
// zone disabled or deactivated leaves every sum at the next query.
TEST_F(WindZoneTest, SumsSelectZonesByModeAndMembership)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    WindZone& north = MakeZone("North");
    WindZone& south = MakeZone("South", Vector3f(0, 0, 0), kHalfTurn);
    Vector3f sum = WindZoneList::Get()->SumSpeedTreeWind(0, bounds);
    EXPECT_NEAR(0.0f, sum.z, 1e-6f);
    EXPECT_NEAR(0.0f, sum.x, 1e-6f);

    WindZone& odd = MakeZone("Odd", Vector3f(0, 0, -3));
    odd.m_Mode = 2;
    odd.m_WindPulseMagnitude = 0.0f;
    odd.m_WindTurbulence = 0.0f;
    north.m_WindPulseMagnitude = south.m_WindPulseMagnitude = 0.0f;
    // The spheres' falloff: 1 - 2^2 / 20^2 at the bounds' near face, pointing from (0, 0, -3) to (0, 0.5, 0).
    const float f = 1.0f - 4.0f / 400.0f;
    const Vector3f v = Normalize(Vector3f(0, 0.5f, 3));
    const Vector4f force = WindZoneList::Get()->ComputeWindForce(bounds, 0.0f);
    ExpectForce(Vector4f(v.x * f, v.y * f, v.z * f, 2.0f), force, 1e-5f);
    sum = WindZoneList::Get()->SumSpeedTreeWind(1, bounds);
    EXPECT_EQ(Vector3f(0, 0, 0), sum) << "mode 2 is not spherical for the trees";
    EXPECT_NEAR(0.0f, Magnitude(WindZoneList::Get()->SumSpeedTreeWind(0, bounds)), 1e-6f);

    south.SetEnabled(false);
    sum = WindZoneList::Get()->SumSpeedTreeWind(0, bounds);
    EXPECT_NEAR(1.0f, sum.z, 1e-6f);
    north.GetGameObjectPtr()->SetActive(false);
    odd.SetEnabled(false);
    EXPECT_EQ(Vector3f(0, 0, 0), WindZoneList::Get()->SumSpeedTreeWind(0, bounds));
    ExpectForce(Vector4f(0, 0, 0, 0), WindZoneList::Get()->ComputeWindForce(bounds, 0.0f), 0.0f);
}

// The defaults keep the pulse within 1 +- 0.4995 whatever the time and place.
TEST_F(WindZoneTest, DefaultPulseStaysWithinItsDepth)
{
    WindZone& zone = MakeZone("Default");
    float lowest = 2.0f;
    float highest = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const AABB bounds(Vector3f(static_cast<float>(i % 97) * 3.1f, 0, static_cast<float>(i % 89) * -2.3f),
                          Vector3f(1, 1, 1));
        const float pulse = zone.ComputeWindForce(bounds, static_cast<float>(i) * 7.3f).w;
        lowest = std::min(lowest, pulse);
        highest = std::max(highest, pulse);
    }
    EXPECT_GE(lowest, 1.0 - 0.4995 - 1e-6);
    EXPECT_LE(highest, 1.0 + 0.4995 + 1e-6);
    // The sweep reaches close to both ends (time 0 at the origin is the top).
    EXPECT_LT(lowest, 0.55f);
    EXPECT_NEAR(1.4995, highest, 1e-6);
}

} // namespace wind_force_tests
