#pragma once

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <limits>

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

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

// Game objects with 2D components in a running world: the components' message handlers are registered and the
// fixed step is the player loop's hook.
class Physics2DSceneTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        CreateMessageHandler();
        Rigidbody2D::InitializeClass();
        Collider2D::InitializeClass();
        EdgeCollider2D::InitializeClass();
        PolygonCollider2D::InitializeClass();
        RegisterMoreMessages();
        FinishMessageRegistration();
        LoadSettings();
    }

    void TearDown() override
    {
        DeleteAllObjects();
        Rigidbody2D::CleanupClass();
        DestroyMessageHandler();
        Physics2DTest::TearDown();
    }

    // Tests that listen to messages register their handlers here.
    virtual void RegisterMoreMessages() {}

    template <typename... Names> GameObject& MakeObject(const char* name, const Vector3f& position, Names... components)
    {
        return MakePlacedGameObject(name, position, components...);
    }
    template <typename T> static T* Find(GameObject& gameObject) { return FindComponentOf<T>(gameObject); }
    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.QueryTransform(); }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            GetPlayerLoopCallbacks().Physics2DFixedUpdate();
    }
};

// A running 2D scene in which game objects may also draw meshes: colliders added beside a renderer fit its bounds.
class Physics2DRendererSceneTest : public Physics2DSceneTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        Physics2DSceneTest::RegisterMoreClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
    }
};
