#pragma once

#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/TimeManager.h"

// A running 2D scene with helpers for effector zones and for the velocity one fixed step adds.
class Effector2DTest : public Physics2DSceneTest
{
protected:
    static constexpr float kStep = TimeManager::kDefaultFixedDeltaTime;

    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        AreaEffector2D::InitializeClass();
        PlatformEffector2D::InitializeClass();
    }

    // A box collider of the size used by the effector of the class on a static object; a trigger unless solid.
    template <typename Kind>
    Kind& MakeZone(const char* kindName, const Vector3f& position, const Vector2f& size, bool trigger = true,
                   bool used = true)
    {
        GameObject& zone = MakeObject("Zone", position, "BoxCollider2D", kindName);
        auto& box = *Find<BoxCollider2D>(zone);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(used);
        return *Find<Kind>(zone);
    }

    // A dynamic object with a unit box (mass 1) at the position.
    Rigidbody2D& MakeCrate(const char* name, const Vector3f& position, float gravityScale = 0.0f)
    {
        GameObject& crate = MakeObject(name, position, "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D& body = *Find<Rigidbody2D>(crate);
        body.SetGravityScale(gravityScale);
        return body;
    }

    // The velocity the next fixed step adds (the effect of the previous step's forces).
    static Vector2f NextStepVelocityChange(const Rigidbody2D& body)
    {
        const Vector2f before = body.GetVelocity();
        Steps(1);
        return body.GetVelocity() - before;
    }
};
