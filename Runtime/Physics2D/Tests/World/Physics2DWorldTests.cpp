#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <set>

namespace {
bool IsRegistered(const CallbackArray<ModuleCallbacks::Callback>& callbacks, ModuleCallbacks::Callback callback)
{
    for (int index = 0; index < callbacks.GetCount(); ++index)
        if (callbacks[index] == callback)
            return true;
    return false;
}

using Physics2DWorldTest = Physics2DTest;

TEST_F(Physics2DWorldTest, TheModulePublishesTheManagerAndTheWorldFillsTheHooksUntilCleanUp)
{
    // The module's own registration puts its initialise and clean-up into the engine's module arrays.
    ModuleCallbacks::RunInitialize();
    EXPECT_TRUE(IsRegistered(ModuleCallbacks::Get().initialize, &InitializePhysics2DModule));
    EXPECT_TRUE(IsRegistered(ModuleCallbacks::Get().cleanup, &CleanupPhysics2DModule));

    ASSERT_NE(GetPhysics2DModuleInterface(), nullptr);
    EXPECT_EQ(GetPhysics2DManager(), GetPhysics2DModuleInterface());
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    EXPECT_NE(hooks.Physics2DFixedUpdate, nullptr);
    EXPECT_NE(hooks.Physics2DPostFixedUpdate, nullptr);
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -9.81f);
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 1);
    b2Body* ground = GetPhysics2DGroundBody();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(Box2DBackend::GetBodyType(*ground), Physics2DBodyType::Static);
    EXPECT_EQ(Box2DBackend::GetPosition(*ground).x, 0.0f);
    EXPECT_FALSE(Box2DBackend::HasFixtures(*ground));
    // The concrete colliders, not their abstract base.
    const dynamic_array<int>& colliders = GetPhysics2DManager()->GetColliderClasses();
    EXPECT_EQ(std::set<int>(colliders.begin(), colliders.end()),
              (std::set<int>{CircleCollider2D::kClassID, PolygonCollider2D::kClassID, BoxCollider2D::kClassID,
                             EdgeCollider2D::kClassID}));

    Physics2DSettings::CleanupClass();
    CleanupPhysics2DModule();
    EXPECT_EQ(GetPhysics2DModuleInterface(), nullptr);
    EXPECT_EQ(hooks.Physics2DFixedUpdate, nullptr);
    EXPECT_EQ(hooks.Physics2DPostFixedUpdate, nullptr);
    EXPECT_EQ(GetPhysics2DWorld(), nullptr);
}

TEST_F(Physics2DWorldTest, TheFixedStepHookStepsTheWorldWithTheSettingsGravity)
{
    b2Body* body = AddDynamicBox(Vector2f(0, 10));
    GetPlayerLoopCallbacks().Physics2DFixedUpdate();
    // Without a time manager the step is the default fixed step.
    EXPECT_FLOAT_EQ(Box2DBackend::GetLinearVelocity(*body).y, -9.81f * TimeManager::kDefaultFixedDeltaTime);

    Physics2DSettings& settings = LoadSettings();
    settings.SetGravity(Vector2f(3, 0));
    const Vector2f before = Box2DBackend::GetLinearVelocity(*body);
    GetPlayerLoopCallbacks().Physics2DFixedUpdate();
    EXPECT_FLOAT_EQ(Box2DBackend::GetLinearVelocity(*body).x - before.x, 3.0f * TimeManager::kDefaultFixedDeltaTime);
    EXPECT_TRUE(GetPhysics2DManager()->GetTransformMessagesEnabled());
    EXPECT_FALSE(GetPhysics2DManager()->IsInterpolationListDirty());
    GetPlayerLoopCallbacks().Physics2DPostFixedUpdate();
}

TEST_F(Physics2DWorldTest, AnUnloadRemakesOnlyAWorldLeftWithTheBareGroundBody)
{
    LoadSettings().SetGravity(Vector2f(0, -3));
    auto unload = [] { EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Invoke(); };

    // A remaining body keeps the world and its gravity.
    b2Body* body = AddDynamicBox(Vector2f(0, 0));
    ASSERT_TRUE(Box2DBackend::SetGravity(World(), Vector2f(0, -1)));
    unload();
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 2);
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -1.0f);

    // So does a ground body with a fixture.
    Box2DBackend::DestroyBody(World(), body);
    b2Fixture* fixture =
        Box2DBackend::CreateBoxFixture(*GetPhysics2DGroundBody(), Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
    unload();
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -1.0f);

    // The bare ground body alone: a fresh world with the settings' gravity.
    Box2DBackend::DestroyFixture(*GetPhysics2DGroundBody(), fixture);
    unload();
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -3.0f);
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 1);
    ASSERT_NE(GetPhysics2DGroundBody(), nullptr);
    EXPECT_FALSE(Box2DBackend::HasFixtures(*GetPhysics2DGroundBody()));
}
} // namespace
