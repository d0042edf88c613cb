// Drives every 2D query over a small world (boxes and circles at several depths, a trigger, a body) with the
// input's numbers: arbitrary floats, NaN, infinities and huge values. No library assertion fires, buffer forms
// write at most n hits, the particle casts at most their capacity, and hits come by ascending fraction.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void StartWorldOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!GetPhysics2DModuleInterface())
        InitializePhysics2DModule();
    if (!GetPhysics2DWorld())
        CreatePhysics2DWorld();
    Rigidbody2D::InitializeClass();
    const float depths[] = {-2.0f, 0.0f, 1.0f, 5.0f};
    for (int i = 0; i < 4; ++i) {
        GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider2D", nullptr);
        box->QueryTransform()->SetPosition(Vector3f(i * 1.5f, 0, depths[i]));
        GameObject* circle = CreateGameObjectWithComponents("Circle", "Transform", "CircleCollider2D", nullptr);
        circle->QueryTransform()->SetPosition(Vector3f(i * 1.5f, 2, depths[3 - i]));
    }
    GameObject* trigger = CreateGameObjectWithComponents("Trigger", "Transform", "BoxCollider2D", nullptr);
    trigger->QueryTransform()->SetPosition(Vector3f(0, -2, 0));
    static_cast<Collider2D*>(trigger->FindComponentDerivedFrom(Collider2D::kClassID))->SetIsTrigger(true);
    GameObject* body = CreateGameObjectWithComponents("Body", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    body->QueryTransform()->SetPosition(Vector3f(3, -2, 0));
    static_cast<Rigidbody2D*>(body->FindComponentExactClass(Rigidbody2D::kClassID))->SetIsKinematic(true);
}

float TakeFloat(const uint8_t*& data, size_t& size)
{
    float value = 0.0f;
    if (size >= sizeof(value)) {
        std::memcpy(&value, data, sizeof(value));
        data += sizeof(value);
        size -= sizeof(value);
    } else {
        size = 0;
    }
    return value;
}

void CheckAscending(const dynamic_array<RaycastHit2D>& hits)
{
    for (size_t i = 1; i < hits.size(); ++i)
        Check(!(hits[i].fraction < hits[i - 1].fraction));
    for (const RaycastHit2D& hit : hits)
        Check(hit.collider != nullptr);
}

void CheckBuffer(int count, int n)
{
    Check(count >= 0 && count <= (n < 0 ? 0 : n));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysics2DClassCallbacks);
    StartWorldOnce();
    Physics2DManager& physics = *GetPhysics2DManager();
    while (size > 0) {
        const uint8_t op = *data++;
        --size;
        float f[9];
        for (float& value : f)
            value = TakeFloat(data, size);
        const uint32_t mask = (op & 0x80) ? ~0u : 0x3u;
        const int n = op & 3;
        const Vector2f a(f[0], f[1]), b(f[2], f[3]);
        dynamic_array<RaycastHit2D> hits;
        dynamic_array<Collider2D*> colliders;
        RaycastHit2D buffer[3];
        switch ((op >> 2) % 9) {
        case 0:
            physics.LinecastAll(a, b, mask, f[4], f[5], hits, op & 0x40);
            CheckBuffer(physics.Linecast(a, b, mask, f[4], f[5], buffer, n), n);
            break;
        case 1:
            physics.RaycastAll(a, b, f[6], mask, f[4], f[5], hits, op & 0x40);
            CheckBuffer(physics.Raycast(a, b, f[6], mask, f[4], f[5], buffer, n), n);
            break;
        case 2:
            physics.CircleCastAll(a, f[7], b, f[6], mask, f[4], f[5], hits);
            CheckBuffer(physics.CircleCast(a, f[7], b, f[6], mask, f[4], f[5], buffer, n), n);
            break;
        case 3:
            physics.BoxCastAll(a, Vector2f(f[7], f[8]), f[5], b, f[6], mask, f[4], f[5], hits);
            CheckBuffer(physics.BoxCast(a, Vector2f(f[7], f[8]), f[5], b, f[6], mask, f[4], f[5], buffer, n), n);
            break;
        case 4: {
            const Ray ray(Vector3f(f[0], f[1], f[2]), Vector3f(f[3], f[4], f[5]));
            physics.GetRayIntersectionAll(ray, f[6], mask, hits);
            CheckBuffer(physics.GetRayIntersectionBuffered(ray, f[6], mask, buffer, n), n);
            break;
        }
        case 5:
            physics.OverlapPointAll(a, mask, f[4], f[5], colliders);
            break;
        case 6:
            physics.OverlapCircleAll(a, f[7], mask, f[4], f[5], colliders);
            break;
        case 7:
            physics.OverlapAreaAll(a, b, mask, f[4], f[5], colliders);
            break;
        default: {
            dynamic_array<ParticleCollisionQuery2D> queries;
            for (uint32_t i = 0; i < 3; ++i)
                queries.push_back(
                    ParticleCollisionQuery2D{i, Vector3f(f[0], f[1] + i, f[2]), Vector3f(f[3], f[4], f[5]), f[7]});
            ParticleCollisionHit2D results[3];
            const int written = physics.CollideParticles(queries, results, n, mask, op & 0x40 ? 1u : 2u);
            Check(written >= 0 && written <= n);
            break;
        }
        }
        // The 3D picking orders by depth, the others by fraction.
        if ((op >> 2) % 9 != 4)
            CheckAscending(hits);
        for (const Collider2D* collider : colliders)
            Check(collider != nullptr);
    }
    return 0;
}
