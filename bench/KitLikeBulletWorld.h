#pragma once

// Bullet driven directly, set up as the physics kit sets up the same scene, so that a benchmark against the
// engine's step simulates the same bodies for the same time and measures only what the engine adds: the kit's
// world settings (gravity, bounce threshold 2, bodies asleep after 0.4 s at rest) and per body the default
// material's friction 0.6 (Bullet multiplies the two sides' values), the default angular drag 0.05 and the
// default sleep threshold 0.005 as a speed.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

class KitLikeBulletWorld
{
public:
    KitLikeBulletWorld()
    {
        m_World = std::make_unique<btDiscreteDynamicsWorld>(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration);
        m_World->setGravity(btVector3(0, -9.81f, 0));
        m_World->getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        // A global of Bullet's that the kit sets with each scene: set it here too, whichever side ran first.
        gDeactivationTime = 0.4f;
    }
    KitLikeBulletWorld(const KitLikeBulletWorld&) = delete;
    KitLikeBulletWorld& operator=(const KitLikeBulletWorld&) = delete;
    ~KitLikeBulletWorld()
    {
        RemoveAll();
        m_World.reset();
    }

    // A box of the given half extents at a position; mass 0 makes it static.
    btRigidBody& AddBox(const btVector3& halfExtents, float mass, const btVector3& position)
    {
        m_Shapes.push_back(std::make_unique<btBoxShape>(halfExtents));
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            m_Shapes.back()->calculateLocalInertia(mass, inertia);
        m_Bodies.push_back(std::make_unique<btRigidBody>(mass, nullptr, m_Shapes.back().get(), inertia));
        btRigidBody& body = *m_Bodies.back();
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        body.setFriction(std::sqrt(0.6f));
        if (mass > 0.0f) {
            body.setDamping(0.0f, 1.0f - std::exp(-0.05f));
            const float sleepSpeed = std::sqrt(2.0f * 0.005f);
            body.setSleepingThresholds(sleepSpeed, sleepSpeed);
        }
        m_World->addRigidBody(&body);
        return body;
    }

    // A constraint the world holds until RemoveAll; with disableCollisions its two bodies do not collide.
    btTypedConstraint& AddConstraint(std::unique_ptr<btTypedConstraint> constraint, bool disableCollisions)
    {
        m_World->addConstraint(constraint.get(), disableCollisions);
        m_Constraints.push_back(std::move(constraint));
        return *m_Constraints.back();
    }
    const std::vector<std::unique_ptr<btTypedConstraint>>& Constraints() const { return m_Constraints; }
    int CountConstraints() const { return m_World->getNumConstraints(); }

    // The world stays, as the kit's scene does from one benchmark iteration to the next.
    void RemoveAll()
    {
        for (auto& constraint : m_Constraints)
            m_World->removeConstraint(constraint.get());
        m_Constraints.clear();
        for (auto& body : m_Bodies)
            m_World->removeRigidBody(body.get());
        m_Bodies.clear();
        m_Shapes.clear();
    }

    void Step(float dt) { m_World->stepSimulation(dt, 0, dt); }
    btDispatcher* Dispatcher() { return &m_Dispatcher; }
    const std::vector<std::unique_ptr<btRigidBody>>& Bodies() const { return m_Bodies; }

    int CountAwake() const
    {
        int awake = 0;
        for (const auto& body : m_Bodies)
            awake += !body->isStaticObject() && body->isActive() ? 1 : 0;
        return awake;
    }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher{&m_Configuration};
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_World;
    std::vector<std::unique_ptr<btCollisionShape>> m_Shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> m_Constraints;
};
