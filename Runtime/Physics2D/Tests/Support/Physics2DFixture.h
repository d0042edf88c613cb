#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <limits>

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The player's object fixture with the 2D module initialised and the settings' class initialised (the world
// exists); tests load settings when they need them.
class Physics2DTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterPhysics2DClassCallbacks(); }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        GetPhysics2DRuntimeSettings() = Physics2DRuntimeSettings();
        InitializePhysics2DModule();
        Physics2DSettings::InitializeClass();
    }

    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, nullptr);
        DeleteAllObjects();
        Physics2DSettings::CleanupClass();
        CleanupPhysics2DModule();
        GetRenamedFieldRegistry().Clear();
        GetPhysics2DRuntimeSettings() = Physics2DRuntimeSettings();
        PlayerObjectTest::TearDown();
    }

    Physics2DSettings& LoadSettings()
    {
        auto* settings = Produce<Physics2DSettings>();
        settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
        return *settings;
    }

    static b2World& World() { return *GetPhysics2DWorld(); }

    // A dynamic body with a unit box, at rest at the position.
    static b2Body* AddDynamicBox(const Vector2f& position, float gravityScale = 1.0f)
    {
        Physics2DBodyDesc desc;
        desc.type = Physics2DBodyType::Dynamic;
        desc.position = position;
        desc.gravityScale = gravityScale;
        b2Body* body = Box2DBackend::CreateBody(World(), desc);
        Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
        return body;
    }
};
