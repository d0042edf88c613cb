#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
constexpr float kTolerance = 1e-4f;

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

// count new particles at the origin heading along +z at speed 1, as the initial module leaves them.
void StartParticles(ParticleArrays& particles, uint32_t count)
{
    ASSERT_TRUE(particles.Resize(count));
    for (uint32_t i = 0; i < count; ++i) {
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
    }
}

struct PlacedShape
{
    ParticleArrays particles;
    ShapeModule module;

    void Place(uint32_t count, const Matrix4x4f& matrix = Identity(), const Vector3f& scale = Vector3f(1, 1, 1))
    {
        StartParticles(particles, count);
        ParticleRuntimeState state;
        state.shapeScale = scale;
        module.random.SetSeed(12345);
        module.PlaceParticles(state, particles, matrix, 0, true);
    }
};

float Radians(float degrees)
{
    return degrees / 180.0f * 3.14159265f;
}
} // namespace

TEST(ShapePlacement, ConeOfAngleZeroStartsOnTheBaseDiscAlongZ)
{
    PlacedShape shape;
    shape.module.type = ShapeModule::kConeBaseDisc;
    shape.module.angle = 0.0f;
    shape.module.radius = 2.0f;
    shape.Place(2000);
    float widest = 0.0f;
    for (uint32_t i = 0; i < 2000; ++i) {
        const Vector3f p = shape.particles.position[i];
        EXPECT_EQ(0.0f, p.z);
        widest = std::max(widest, std::hypot(p.x, p.y));
        EXPECT_NEAR(0.0f, Magnitude(shape.particles.velocity[i] - Vector3f(0, 0, 1)), kTolerance);
    }
    EXPECT_LE(widest, 2.0f + kTolerance);
    // The disc is filled, not only its centre.
    EXPECT_GT(widest, 1.9f);
}

TEST(ShapePlacement, RandomDirectionStaysInTheConeButCoversTheSphereForASphere)
{
    PlacedShape cone;
    cone.module.type = ShapeModule::kConeBaseDisc;
    cone.module.angle = 30.0f;
    cone.module.randomDirection = true;
    cone.Place(5000);
    const float cosLimit = std::cos(Radians(30.0f));
    float smallestCos = 1.0f;
    for (uint32_t i = 0; i < 5000; ++i)
        smallestCos = std::min(smallestCos, cone.particles.velocity[i].z);
    EXPECT_GE(smallestCos, cosLimit - kTolerance);
    EXPECT_LT(smallestCos, std::cos(Radians(25.0f)));

    // A sphere with random directions: directions over the whole sphere, uncorrelated with the positions.
    PlacedShape sphere;
    sphere.module.type = ShapeModule::kSphere;
    sphere.module.randomDirection = true;
    constexpr uint32_t kCount = 20000;
    sphere.Place(kCount);
    double meanDot = 0.0;
    double meanZ = 0.0;
    int below = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        const Vector3f v = sphere.particles.velocity[i];
        EXPECT_NEAR(1.0f, Magnitude(v), kTolerance);
        meanDot += Dot(NormalizeSafe(sphere.particles.position[i]), v);
        meanZ += v.z;
        below += v.z < 0.0f;
    }
    EXPECT_NEAR(0.0, meanDot / kCount, 0.02);
    EXPECT_NEAR(0.0, meanZ / kCount, 0.02);
    EXPECT_GT(below, kCount * 4 / 10);

    // Without the flag a sphere heads away from its centre.
    PlacedShape outward;
    outward.module.type = ShapeModule::kSphere;
    outward.Place(500);
    for (uint32_t i = 0; i < 500; ++i)
        EXPECT_NEAR(1.0f, Dot(NormalizeSafe(outward.particles.position[i]), outward.particles.velocity[i]), 1e-3f);
}

TEST(ShapePlacement, BoxHeadsAlongZAndFillsItsVolume)
{
    PlacedShape box;
    box.module.type = ShapeModule::kBox;
    box.module.boxX = 2.0f;
    box.module.boxY = 4.0f;
    box.module.boxZ = 0.0f;
    constexpr uint32_t kCount = 20000;
    box.Place(kCount);
    Vector3f mean(0, 0, 0);
    int leftQuarter = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        const Vector3f p = box.particles.position[i];
        EXPECT_LE(std::fabs(p.x), 1.0f);
        EXPECT_LE(std::fabs(p.y), 2.0f);
        EXPECT_EQ(0.0f, p.z);
        EXPECT_EQ(Vector3f(0, 0, 1), box.particles.velocity[i]);
        mean += p;
        leftQuarter += p.x < -0.5f;
    }
    EXPECT_NEAR(0.0f, mean.x / kCount, 0.02f);
    EXPECT_NEAR(0.0f, mean.y / kCount, 0.04f);
    // Uniform: a quarter of the width holds a quarter of the particles.
    EXPECT_NEAR(0.25, double(leftQuarter) / kCount, 0.015);
}

TEST(ShapePlacement, EdgeArcSectorAndConeShapesKeepToTheirGeometry)
{
    struct Case
    {
        const char* name;
        std::function<void(ShapeModule&)> set;
        std::function<void(const Vector3f& p, const Vector3f& v)> check;
    };
    const std::vector<Case> cases = {
        {"edge along x",
         [](ShapeModule& m) {
             m.type = ShapeModule::kEdge;
             m.radius = 1.5f;
         },
         [](const Vector3f& p, const Vector3f& v) {
             EXPECT_LE(std::fabs(p.x), 1.5f);
             EXPECT_EQ(0.0f, p.y);
             EXPECT_EQ(0.0f, p.z);
             EXPECT_EQ(Vector3f(0, 1, 0), v);
         }},
        {"quarter disc sector",
         [](ShapeModule& m) {
             m.type = ShapeModule::kCircleSector;
             m.arc = 90.0f;
         },
         [](const Vector3f& p, const Vector3f& v) {
             const float rho = std::hypot(p.x, p.y);
             EXPECT_GE(rho, 0.99e-5f);
             EXPECT_LE(rho, 1.0f + kTolerance);
             EXPECT_GE(p.x, -kTolerance);
             EXPECT_GE(p.y, -kTolerance);
             EXPECT_EQ(0.0f, p.z);
             EXPECT_NEAR(1.0f, Dot(NormalizeSafe(p), v), 1e-3f);
         }},
        {"half circle arc",
         [](ShapeModule& m) {
             m.type = ShapeModule::kCircleArc;
             m.arc = 180.0f;
             m.radius = 3.0f;
         },
         [](const Vector3f& p, const Vector3f&) {
             EXPECT_NEAR(3.0f, std::hypot(p.x, p.y), 1e-3f);
             EXPECT_GE(p.y, -kTolerance);
         }},
        {"hemisphere shell",
         [](ShapeModule& m) {
             m.type = ShapeModule::kHemisphereShell;
             m.radius = 2.0f;
         },
         [](const Vector3f& p, const Vector3f&) {
             EXPECT_NEAR(2.0f, Magnitude(p), 1e-3f);
             EXPECT_GE(p.z, 0.0f);
         }},
        {"cone rim",
         [](ShapeModule& m) {
             m.type = ShapeModule::kConeBaseRim;
             m.angle = 45.0f;
         },
         [](const Vector3f& p, const Vector3f& v) {
             EXPECT_NEAR(1.0f, std::hypot(p.x, p.y), 1e-3f);
             // Heading outward from the axis at the cone's angle.
             EXPECT_NEAR(std::cos(Radians(45.0f)), v.z, 1e-3f);
             EXPECT_GT(p.x * v.x + p.y * v.y, 0.0f);
         }},
        {"cone volume",
         [](ShapeModule& m) {
             m.type = ShapeModule::kConeVolume;
             m.angle = 20.0f;
             m.length = 3.0f;
         },
         [](const Vector3f& p, const Vector3f& v) {
             EXPECT_GE(p.z, 0.0f);
             EXPECT_LE(Magnitude(p - Vector3f(p.x, p.y, 0.0f)), 3.0f + kTolerance);
             // Never outside the cone widened from the base disc.
             EXPECT_LE(std::hypot(p.x, p.y), 1.0f + p.z * std::tan(Radians(20.0f)) + kTolerance);
             EXPECT_GE(v.z, std::cos(Radians(20.0f)) - kTolerance);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedShape shape;
        c.set(shape.module);
        shape.Place(2000);
        for (uint32_t i = 0; i < 2000; ++i)
            c.check(shape.particles.position[i], shape.particles.velocity[i]);
    }
}

TEST(ShapePlacement, EmitterScaleCarriesIntoVelocityAndShapeScaleIntoPosition)
{
    Matrix4x4f scaled;
    scaled.SetIdentity();
    scaled.Scale(Vector3f(2.0f, 2.0f, 2.0f));
    PlacedShape sphere;
    sphere.module.type = ShapeModule::kSphereShell;
    sphere.Place(100, scaled);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_NEAR(2.0f, Magnitude(sphere.particles.velocity[i]), kTolerance);
        EXPECT_NEAR(2.0f, Magnitude(sphere.particles.position[i]), kTolerance);
    }
    // The shape scale stretches positions only.
    PlacedShape stretched;
    stretched.module.type = ShapeModule::kEdge;
    stretched.Place(200, Identity(), Vector3f(3.0f, 1.0f, 1.0f));
    float widest = 0.0f;
    for (uint32_t i = 0; i < 200; ++i) {
        widest = std::max(widest, std::fabs(stretched.particles.position[i].x));
        EXPECT_NEAR(1.0f, Magnitude(stretched.particles.velocity[i]), kTolerance);
    }
    EXPECT_GT(widest, 2.5f);
    EXPECT_LE(widest, 3.0f + kTolerance);
}

TEST(ShapePlacement, AxisOfRotationComesFromTheDirection)
{
    PlacedShape shape;
    ASSERT_TRUE(shape.particles.EnableAxisOfRotation());
    shape.module.type = ShapeModule::kEdge; // heads +y: (-v) x z = (-1, 0, 0)
    shape.Place(10);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_NEAR(0.0f, Magnitude(shape.particles.axisOfRotation[i] - Vector3f(-1, 0, 0)), kTolerance);
    shape.module.type = ShapeModule::kBox; // heads +z, centred boxes too: falls back to +y or the offset
    shape.module.boxX = shape.module.boxY = shape.module.boxZ = 0.0f;
    shape.Place(10);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Vector3f(0, 1, 0), shape.particles.axisOfRotation[i]);
}

TEST(ShapePlacement, EveryShapeStaysInsideItsPredictedBounds)
{
    // Each type group, with and without random directions, moved along its start direction by the far and the
    // near distance: every point lies in the box the module predicts.
    constexpr float kNear = 0.5f;
    constexpr float kFar = 4.0f;
    for (int32_t type : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) {
        for (bool randomDirection : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " random " << randomDirection);
            PlacedShape shape;
            shape.module.type = type;
            shape.module.randomDirection = randomDirection;
            shape.module.angle = 35.0f;
            shape.module.length = 2.0f;
            shape.module.boxX = 1.0f;
            shape.module.boxY = 2.0f;
            shape.module.boxZ = 3.0f;
            const Vector3f scale(1.5f, 1.0f, 0.5f);
            shape.Place(10000, Identity(), scale);
            const float inf = std::numeric_limits<float>::infinity();
            Vector3f lo(inf, inf, inf);
            Vector3f hi(-inf, -inf, -inf);
            shape.module.ExpandBounds(lo, hi, scale, kNear, kFar);
            for (uint32_t i = 0; i < 10000; ++i) {
                for (float distance : {0.0f, kNear, kFar}) {
                    const Vector3f p = shape.particles.position[i] + shape.particles.velocity[i] * distance;
                    for (int axis = 0; axis < 3; ++axis) {
                        ASSERT_GE(p[axis], lo[axis] - kTolerance) << "particle " << i << " axis " << axis;
                        ASSERT_LE(p[axis], hi[axis] + kTolerance) << "particle " << i << " axis " << axis;
                    }
                }
            }
        }
    }
}

TEST(ShapePlacement, DrawsFollowTheSeed)
{
    PlacedShape a;
    PlacedShape b;
    a.module.type = b.module.type = ShapeModule::kConeVolume;
    a.Place(50);
    b.Place(50);
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(a.particles.position[i], b.particles.position[i]);
    // One draw per box axis, z first: the x coordinate comes from the third draw.
    XorShiftRandom random(9);
    XorShiftRandom reference(9);
    const Vector3f p = RandomInBox(random, Vector3f(1, 1, 1));
    const float z = reference.RangeFloat(-1, 1);
    const float y = reference.RangeFloat(-1, 1);
    const float x = reference.RangeFloat(-1, 1);
    EXPECT_EQ(Vector3f(x, y, z), p);
}
