#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Utilities/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DContacts.h"

#include <unordered_set>

class b2Body;
class Collider2D;
class Joint2D;
class Effector2D;
class Rigidbody2D;
class b2World;

// The 2D physics module's single manager (label "Physics2D"), published as the module interface. It steps the
// one library world in the fixed step and writes the bodies' poses back, parents before children.
class Physics2DManager : public Physics2DModuleInterface
{
public:
    Physics2DManager();

    void FixedStep() override;
    // Places the interpolating bodies' transforms between (or beyond) their last two step poses, timed by the
    // time manager.
    void Interpolate() override;
    // The same at the given times: now, the last fixed step's time and the fixed step.
    void InterpolatePoses(double now, double lastFixedTime, float fixedDeltaTime);
    // Queries (Physics2DQueries.cpp). Each takes a layer mask and a depth range on the colliders' transform z
    // (infinities become the float range, a reversed range is swapped, NaN finds nothing). Buffer forms write at
    // most n hits and return that count; All forms append. Hits come by fraction, colliders by z, one per collider.
    int Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                 RaycastHit2D* results, int n, bool startInside = false);
    int LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                    dynamic_array<RaycastHit2D>& results, bool startInside = false);
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                float maxDepth, RaycastHit2D* results, int n, bool startInside = false);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                   float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& results, bool startInside = false);
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask,
                   float minDepth, float maxDepth, RaycastHit2D* results, int n);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                      uint32_t layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& results);
    // The angle in degrees.
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int n);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                   uint32_t layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& results);
    // A 3D ray against the colliders' planes z = their transform z; a hit's distance is the distance along the
    // normalised ray to that plane.
    int GetRayIntersectionAll(const Ray& ray, float distance, uint32_t layerMask, dynamic_array<RaycastHit2D>& results);
    int GetRayIntersectionBuffered(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D* results, int n);
    bool GetRayIntersection(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) override;
    Collider2D* OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                        dynamic_array<Collider2D*>& results);
    Collider2D* OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth,
                         dynamic_array<Collider2D*>& results);
    Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapAreaAll(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth, float maxDepth,
                       dynamic_array<Collider2D*>& results);
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    int CollideParticles(const dynamic_array<ParticleCollisionQuery2D>& queries, ParticleCollisionHit2D* results,
                         int capacity, uint32_t layerMask, uint32_t lastIndex) override;

    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }
    bool IsInterpolationListDirty() const { return m_InterpolationListDirty; }

    static constexpr int kDepthBucketCount = 64;
    // Links the body into the bucket of its hierarchy depth (the last bucket takes every deeper one).
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    // The bucket's bodies, oldest first (tests).
    dynamic_array<Rigidbody2D*> GetBucket(int depth);
    dynamic_array<Rigidbody2D*> GetInterpolatedBodies();
    // The non-abstract classes derived from Collider2D, collected at construction.
    const dynamic_array<int>& GetColliderClasses() const { return m_ColliderClasses; }

    // The joints with a finite break force or torque, oldest first; adding moves a joint to the newest end.
    void AddJoint(Joint2D& joint);
    void RemoveJoint(Joint2D& joint);
    dynamic_array<Joint2D*> GetBreakableJoints();
    // Sends "OnJointBreak2D" to each joint of the list whose reaction for the step is past its limits, then
    // destroys the joint unless the message already did.
    void BreakJoints(float fixedDeltaTime);

    // Pairs of colliders that never collide; each change refilters both.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    void ForgetCollider(const Collider2D& collider);
    // The contact records of the world's listener.
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const;
    void SetColliderContactsState(const Collider2D& collider, ContactState2D state);
    void RemoveColliderContacts(const Collider2D& collider);
    void RemoveRigidbodyContacts(const Rigidbody2D& body);

    // The effectors that apply their effect every fixed step, earliest added first.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    // Each listed effector with contacts applies its effect over the step.
    void ApplyEffectors(float dt);
    dynamic_array<Effector2D*> GetEffectors();

    // The layer filter of the settings; refiltering the affected fixtures comes with the fixtures.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

private:
    std::unordered_set<uint64_t> m_IgnoredPairs;
    IntrusiveList m_DepthBuckets[kDepthBucketCount];
    IntrusiveList m_InterpolationList;
    IntrusiveList m_BreakableJoints;
    IntrusiveList m_Effectors;
    dynamic_array<int> m_ColliderClasses;
    bool m_TransformMessagesEnabled = true;
    bool m_InterpolationListDirty = true;
};

// The wrapper of the library world (label "Physics"): from the settings' class initialisation to their class
// clean-up. The world holds a static ground body at the origin without fixtures.
struct Physics2DWorld
{
    Physics2DManager* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    Physics2DContactListener contacts;

    // A library world with the gravity and its ground body; false (and no world) for a gravity the library
    // refuses.
    bool CreateWorld(const Vector2f& gravity);
    void DestroyWorld();
};

// Makes the wrapper with gravity (0, -9.81) and fills the player-loop hooks of the 2D fixed step and of the
// interpolation; the manager is the published module interface.
void CreatePhysics2DWorld();
// Destroys world and wrapper and empties the two hooks.
void DestroyPhysics2DWorld();
// After a scene unload: a world left with the ground body alone (no fixtures, no joints) is made anew with the
// gravity of the settings; any other world stays.
void ResetPhysics2DWorldIfEmpty();

// Null outside the wrapper's lifetime.
Physics2DWorld* GetPhysics2DWorldWrapper();
Physics2DManager* GetPhysics2DManager();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();

// The module's initialise and clean-up (the module callbacks run them): publish the manager as the module
// interface, and withdraw and free it.
void InitializePhysics2DModule();
void CleanupPhysics2DModule();

// The module's classes, in the module's order (the program's module registration and the data writer call it).
void RegisterPhysics2DClassCallbacks();
