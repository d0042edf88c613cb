// Reads the 2D physics settings (first input byte pair even) or a 2D physics material (odd) from arbitrary bytes in
// both byte orders, the settings also through their own layout stamped with each stored version (version 1 names
// the query switches differently), then applies what was read to a live world with one dynamic body and steps it.
// Whatever was read, gravity stays finite in settings and world, the iterations stay at 1 or more, the tuning and
// the material values stay in their ranges, and the layer matrix holds 32 words.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

b2Body* g_Body = nullptr;

void StartWorldOnce()
{
    if (!GetPhysics2DModuleInterface())
        InitializePhysics2DModule();
    if (GetPhysics2DWorld())
        return;
    CreatePhysics2DWorld();
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    g_Body = Box2DBackend::CreateBody(*GetPhysics2DWorld(), desc);
    Box2DBackend::CreateBoxFixture(*g_Body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
}

void ExerciseSettings(Physics2DSettings& settings)
{
    settings.CheckConsistency();
    Check(std::isfinite(settings.GetGravity().x) && std::isfinite(settings.GetGravity().y));
    Check(settings.GetVelocityIterations() >= 1 && settings.GetPositionIterations() >= 1);
    Check(InRange(settings.GetMinPenetrationForPenalty(), 0.0001f, 1.0f));
    Check(InRange(settings.GetMaxRotationSpeed(), 0.0001f, 1000000.0f));
    Check(settings.GetLayerCollisionMatrix().size() == Physics2DSettings::kLayerCount);
    ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, &settings);
    settings.AwakeAfterLoad(0);
    const Vector2f gravity = Box2DBackend::GetGravity(*GetPhysics2DWorld());
    Check(gravity.x == settings.GetGravity().x && gravity.y == settings.GetGravity().y);
    Check(InRange(settings.GetVelocityThreshold(), 0.0001f, 1000000.0f));
    Check(Box2DBackend::GetVelocityThreshold(*Box2DBackend::FirstFixture(*g_Body)) == settings.GetVelocityThreshold());
    for (int a = 0; a < Physics2DSettings::kLayerCount; ++a)
        for (int b = 0; b < Physics2DSettings::kLayerCount; ++b)
            settings.GetIgnoreLayerCollision(a, b);
    const uint32_t row = settings.GetLayerCollisionMatrix()[0];
    const int layer1 = static_cast<int>(row % 34) - 1;
    const int layer2 = static_cast<int>((row >> 8) % 34) - 1;
    settings.IgnoreLayerCollision(layer1, layer2, true);
    if (layer1 >= 0 && layer1 < 32 && layer2 >= 0 && layer2 < 32)
        Check(settings.GetIgnoreLayerCollision(layer2, layer1));
    Check(settings.GetVelocityIterations() >= 1 && settings.GetVelocityIterations() <= Physics2DSettings::kMaxIterations);
    Check(settings.GetPositionIterations() >= 1 && settings.GetPositionIterations() <= Physics2DSettings::kMaxIterations);
    GetPhysics2DModuleInterface()->FixedStep();
    ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, nullptr);
    // Back to rest for the next input.
    Box2DBackend::SetTransform(*g_Body, Vector2f(), 0.0f);
    Box2DBackend::SetLinearVelocity(*g_Body, Vector2f());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(settings, written);
}

void ReadEveryStoredVersion(Physics2DSettings& settings, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(settings, buffer, Physics2DSettings::kLayoutVersion, ExerciseSettings);
}

void ExerciseMaterial(PhysicsMaterial2D& material)
{
    material.CheckConsistency();
    Check(InRange(material.GetFriction(), 0.0f, PhysicsMaterial2D::kMaxValue));
    Check(InRange(material.GetBounciness(), 0.0f, PhysicsMaterial2D::kMaxValue));
    Physics2DShapeDesc desc;
    desc.friction = material.GetFriction();
    desc.bounciness = material.GetBounciness();
    b2Fixture* fixture = Box2DBackend::CreateCircleFixture(*g_Body, 0.5f, Vector2f(), desc);
    Check(fixture != nullptr);
    Box2DBackend::DestroyFixture(*g_Body, fixture);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(material, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysics2DClassCallbacks);
    StartWorldOnce();
    FuzzInput input(data, size);
    if (input.TakeFlag())
        ReadObjectInBothByteOrders<PhysicsMaterial2D>(PhysicsMaterial2D::kClassID, input.Rest(), input.RestSize(),
                                                      ExerciseMaterial);
    else
        ReadObjectInBothByteOrders<Physics2DSettings>(Physics2DSettings::kClassID, input.Rest(), input.RestSize(),
                                                      ExerciseSettings, ReadEveryStoredVersion);
    return 0;
}
