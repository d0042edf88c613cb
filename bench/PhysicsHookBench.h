#pragma once

// The engine side of the joint benchmarks: the object model with the player's and the physics classes, a physics
// manager and a time manager in the manager context, the player loop's physics hook stepping by a fixed step, and
// boxes with a rigid body and a box collider.

#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

class PhysicsHookBenchScope
{
public:
    PhysicsHookBenchScope(benchmark::State& state, float fixedStep) : m_Objects(&RegisterClassesOfTheStep)
    {
        auto* manager = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(0);
        // The hook steps by the time manager's fixed step.
        auto* time = static_cast<TimeManager*>(
            ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        m_Step = GetPlayerLoopCallbacks().PhysicsFixedUpdate;
        m_Ready = CheckWork(state, time && m_Step, "the time manager and the physics hook exist");
        if (!m_Ready)
            return;
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
        time->SetFixedDeltaTime(fixedStep);
    }
    PhysicsHookBenchScope(const PhysicsHookBenchScope&) = delete;
    PhysicsHookBenchScope& operator=(const PhysicsHookBenchScope&) = delete;
    ~PhysicsHookBenchScope()
    {
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
    }

    bool Ready() const { return m_Ready; }
    void Step() const { m_Step(); }

private:
    static void RegisterClassesOfTheStep()
    {
        RegisterPlayerClassCallbacks();
        RegisterPhysicsClassCallbacks();
    }

    ObjectModelBenchScope m_Objects;
    PlayerLoopCallbacks::Hook m_Step = nullptr;
    bool m_Ready = false;
};

// A box of the given half extents at a centre, with a rigid body of the default mass.
inline GameObject* MakeBenchBox(const char* name, const btVector3& half, const btVector3& centre)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Rigidbody", "BoxCollider", nullptr);
    static_cast<BoxCollider*>(gameObject->FindComponentExactClass(BoxCollider::kClassID))
        ->SetSize(Vector3f(half.x() * 2, half.y() * 2, half.z() * 2));
    gameObject->QueryTransform()->SetPosition(Vector3f(centre.x(), centre.y(), centre.z()));
    return gameObject;
}

inline btVector3 ToBullet(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

// Degrees as the engine turns them into the kit's radians.
inline float BenchRadians(float degrees)
{
    return static_cast<float>(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

// The joints whose kit joint sits in a scene; then every object of the round goes.
inline int CountJointsInSceneAndDestroy(const std::vector<Joint*>& joints, const std::vector<GameObject*>& objects)
{
    int inScene = 0;
    for (Joint* joint : joints)
        inScene += joint->GetKitJoint() && joint->GetKitJoint()->getScene() ? 1 : 0;
    for (GameObject* object : objects)
        DestroyGameObjectHierarchy(*object);
    return inScene;
}
