// Reads a particle system's stored form from arbitrary bytes in both byte orders, and through its own layout
// stamped with every stored version (the older one reads the float start delay and the inherited velocity).
// Whatever the values, the settings and the checked module values stay in their ranges, the reservation estimate
// stays bounded (joining the active list reserves by it), play, pause, clear and stop keep the flags in one of
// the three states, and ten frame updates of 0.02 s (jobs inline) keep every particle within the limit and the
// channels consistent. The stored shape then places a script emission even when it was stored as off; its type
// and placement mode stay in range and every placed particle lies in finite space when its sizes are modest.
// Then the shape is pointed at a mesh built from the input's first bytes (sub-mesh range, topology, vertices,
// channels and their forms, index bytes) and places another emission in the stored placement mode: only
// triangles naming the mesh's vertices are kept, and the placed particles stay finite. The frames run with the
// velocity, force and speed-limit modules on as stored; the velocity's and force's closed forms, bound shares and
// the predicted bounds follow. Up to three wind zones made from the input's next bytes (any mode, radius, strength
// and pulse, NaN included) blow on the frames with the external forces and the inherited velocity on; the samples
// are gone after every frame. The frames step the system beside a child system, the six references of each
// pointing by the input's next bytes at nothing, either system (self references and cycles) or a destroyed one,
// the child firing a burst and living as the input says: the request queue stays at most 1024 and the frame's
// snapshots and queue are gone after every frame. The frames collide as the input says: with up to six planes of
// the input's transforms, or with a small world of both kinds whose answers come from the input (slots inside and
// outside the batch, any normal, counts past the rays), at any stored quality, voxel size (a script's 0 included),
// shape limit and ray budget: the particles stay within the limit, the plane array is gone after every frame and
// every recorded event names a collider. Then the system is simulated by times and restarts the input gives (NaN,
// negative and huge included), rebuilt in closed form when its settings allow it, and fed script records and
// emission parameters made from the input's next bytes (NaN and infinite lifetimes, huge counts): every count stays
// within the limit and the channels consistent.
#include "fuzz/FuzzMeshInput.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/Physics2DModuleInterface.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kMaxFuzzParticles = 5000;
constexpr size_t kMaxMeshIndexBytes = 256;
constexpr size_t kMaxMeshVertices = 64;
// The mesh the shape places on, built once per input.
Mesh* g_Mesh = nullptr;
// Two bits per sub-emitter reference of the parent and of its child: none, the parent, the child, a stale ID.
uint32_t g_SubEmitterChoices = 0;
// The child's burst count and its start lifetime (stored values unchecked: a script could set them).
uint16_t g_ChildBurst = 0;
float g_ChildLifetime = 0.0f;
// Simulate's times and restart flags, and the script records and emission count.
float g_SimulateTimes[3] = {};
uint32_t g_Restarts = 0;
constexpr size_t kScriptRecords = 4;
ParticleSystemParticle g_ScriptRecords[kScriptRecords];
int64_t g_ScriptCount = 0;
// Simulated windows stay short, so each input stays quick; lifetimes far past float precision still fail at once.
constexpr float kMaxQuickLifetime = 10.0f;
constexpr float kMinSlowLifetime = 1e6f;
constexpr float kMaxQuickTime = 1e4f;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// How the frames collide, from the input.
struct CollisionChoices
{
    int32_t type = 0;
    int32_t mode = 0;
    int32_t quality = 0;
    int32_t maxShapes = 0;
    int32_t budget = 0;
    float voxelSize = 0.0f;
    // Which rays hit (one bit each, repeating), where their results claim to belong, and how many more results
    // the world claims than it wrote.
    uint32_t hitBits = 0;
    int32_t slotShift = 0;
    int32_t extraCount = 0;
    Vector3f normal;
    Vector3f offset;
};
CollisionChoices g_Collision;

BatchRaycastHit FuzzHit(size_t r, const Vector3f& start, const Vector3f& end)
{
    BatchRaycastHit hit;
    hit.rayIndex = static_cast<int32_t>(r) + g_Collision.slotShift;
    hit.point = start + (end - start) * 0.5f + g_Collision.offset;
    hit.normal = g_Collision.normal;
    hit.colliderInstanceID = static_cast<int32_t>(r % 3) + 1;
    hit.bodyInstanceID = static_cast<int32_t>(r % 2) + 1;
    return hit;
}

bool RayHits(size_t r)
{
    return (g_Collision.hitBits >> (r % 32)) & 1u;
}

// A world that answers from the input and never writes past the room it was given.
class FuzzWorld3D : public RaycastInterface
{
public:
    int BatchRaycast(const dynamic_array<BatchRaycastRay>& rays, dynamic_array<BatchRaycastHit>& hits, uint32_t, bool,
                     int candidateLimit, int, bool) override
    {
        if (candidateLimit <= 0)
            return 0;
        Check(hits.size() >= rays.size());
        int written = 0;
        for (size_t r = 0; r < rays.size(); ++r)
            if (RayHits(r))
                hits[size_t(written++)] = FuzzHit(r, rays[r].start, rays[r].end);
        return written + g_Collision.extraCount;
    }
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, int, RaycastHit&) override { return false; }
    void RaycastAll(const Vector3f&, const Vector3f&, float, uint32_t, int, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

class FuzzWorld2D : public Physics2DModuleInterface
{
public:
    void FixedStep() override {}
    void Interpolate() override {}
    bool GetRayIntersection(const Ray&, float, uint32_t, RaycastHit2D&) override { return false; }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    int CollideParticles(const dynamic_array<ParticleCollisionQuery2D>& queries, ParticleCollisionHit2D* results,
                         int capacity, uint32_t, uint32_t lastIndex) override
    {
        Check(capacity >= 0 && size_t(capacity) <= queries.size());
        Check(queries.empty() || lastIndex == queries.size() - 1);
        int written = 0;
        for (size_t r = 0; r < queries.size() && written < capacity; ++r) {
            if (!RayHits(r))
                continue;
            const BatchRaycastHit hit = FuzzHit(r, queries[r].start, queries[r].end);
            results[written++] = ParticleCollisionHit2D{static_cast<uint32_t>(hit.rayIndex), hit.point, hit.normal,
                                                        hit.colliderInstanceID, hit.bodyInstanceID};
        }
        return written + g_Collision.extraCount;
    }
};

float TakeFloat(FuzzInput& input)
{
    const uint32_t bits = uint32_t(input.TakeSize(0xFFFF)) << 16 | uint32_t(input.TakeSize(0xFFFF));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A game object with a reset Transform, not yet active.
GameObject* ProduceWithTransform(Transform*& transform)
{
    auto* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    transform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    return gameObject;
}

// A small position in x-y and a turn about y (else about x), from the input.
void PlaceFromInput(FuzzInput& input, Transform& transform, bool aboutY)
{
    transform.SetPosition(Vector3f(float(input.TakeSize(8)) - 4.0f, float(input.TakeSize(8)) - 4.0f, 0.0f));
    const float half = float(input.TakeSize(360)) * 0.0087266f;
    transform.SetRotation(aboutY ? Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half))
                                 : Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
}

// Zones on active game objects at small positions and turns, their fields as the input gives them.
std::vector<GameObject*> MakeWindZones(FuzzInput& input)
{
    std::vector<GameObject*> zones;
    const size_t count = input.TakeSize(3);
    for (size_t n = 0; n < count; ++n) {
        Transform* transform = nullptr;
        GameObject* gameObject = ProduceWithTransform(transform);
        auto* zone =
            static_cast<WindZone*>(ProduceObject(WindZone::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        zone->Reset();
        gameObject->AddComponentInternal(zone);
        zone->m_Mode = int32_t(input.TakeSize(3)) - 1;
        zone->m_Radius = TakeFloat(input);
        zone->m_WindMain = TakeFloat(input);
        zone->m_WindPulseMagnitude = TakeFloat(input);
        zone->m_WindPulseFrequency = TakeFloat(input);
        PlaceFromInput(input, *transform, true);
        gameObject->Activate();
        zones.push_back(gameObject);
    }
    return zones;
}

void CheckStates(const ParticleSystem& system)
{
    const int states = int(system.IsPlaying()) + int(system.IsStopped()) + int(system.IsPaused());
    Check(states == 1);
}

bool Modest(float value)
{
    return std::fabs(value) < 1e6f;
}

void PlaceFromTheStoredShape(ParticleSystem& system)
{
    ShapeModule& shape = system.GetShapeModule();
    Check(shape.type >= 0 && shape.type <= ShapeModule::kLastShapeType);
    Check(shape.placementMode >= 0 && shape.placementMode <= ShapeModule::kLastPlacementMode);
    Check(shape.angle >= 0.0f && shape.angle <= 90.0f && shape.arc >= 0.0f && shape.arc <= 360.0f);
    shape.enabled = true;
    const uint32_t before = system.GetParticleCount();
    system.Emit(5);
    const ParticleArrays& particles = *system.GetParticleArrays();
    Check(particles.HasConsistentChannels());
    const bool modest =
        Modest(shape.radius) && Modest(shape.length) && Modest(shape.boxX) && Modest(shape.boxY) && Modest(shape.boxZ);
    for (uint32_t i = before; modest && i < particles.GetParticleCount(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            Check(std::isfinite(particles.position[i][axis]));

    shape.type = ShapeModule::kMesh;
    shape.m_Mesh = g_Mesh;
    shape.UpdateMeshSource();
    const uint32_t vertexCount = g_Mesh->GetVertexCount();
    for (const MeshTriangle& triangle : shape.triangles)
        for (uint16_t index : triangle.indices)
            Check(index < vertexCount);
    const uint32_t onMesh = system.GetParticleCount();
    system.Emit(5);
    Check(system.GetShapeModule().sharedMeshData == nullptr);
    const ParticleArrays& placed = *system.GetParticleArrays();
    Check(placed.HasConsistentChannels());
    for (uint32_t i = onMesh; Modest(shape.m_MeshNormalOffset) && i < placed.GetParticleCount(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            Check(std::isfinite(placed.position[i][axis]));
}

// The velocity's and the force's closed forms over the stepped particles, both modules' bound shares, and the
// predicted bounds they join (the speed limit, which no prediction covers, turned off for that).
void ApplyClosedForms(ParticleSystem& system)
{
    ParticleArrays& particles = *system.GetParticleArrays();
    const ParticleSystemSettings& settings = system.GetSettings();
    ParticleRuntimeState& state = system.GetState();
    system.GetVelocityModule().ApplyProcedural(settings, state, particles);
    system.GetForceModule().ApplySinceBirth(settings, state, particles);
    system.GetRotationModule().ApplySinceBirth(particles, system.GetInitialModule().randomizeRotationDirection);
    Check(particles.HasConsistentChannels());
    const float lifetime = system.GetInitialModule().startLifetime.ValueRange().max;
    system.GetVelocityModule().GetBoundsContribution(state.worldToLocal, lifetime);
    system.GetForceModule().DisplacementBounds(state.worldToLocal, lifetime);
    system.GetClampVelocityModule().enabled = false;
    state.proceduralCapable = system.ComputeProceduralCapable();
    state.modifiedSincePlay = false;
    system.UpdateBounds();
    // The shape's checks below place particles with birth steps of no time: a stored velocity of any size times
    // that step would leave positions that say nothing about the shape.
    system.GetVelocityModule().enabled = false;
    system.GetForceModule().enabled = false;
}

// Whatever the stored rates, bursts, lifetimes and speeds, and with the motion and rotation modules on whatever
// their stored curves (states, keys, scalars), spaces, ranges, dampen and per-frame draws.
// Points the six references of both systems by the input's choices (self references and cycles included).
void WireSubEmitters(ParticleSystem& parent, ParticleSystem& child, int staleID)
{
    ParticleSystem* systems[2] = {&parent, &child};
    uint32_t choices = g_SubEmitterChoices;
    for (ParticleSystem* system : systems) {
        SubModule& sub = system->GetSubModule();
        sub.enabled = true;
        for (SubEmitterReference* reference :
             {&sub.subEmitterBirth, &sub.subEmitterBirth1, &sub.subEmitterCollision, &sub.subEmitterCollision1,
              &sub.subEmitterDeath, &sub.subEmitterDeath1}) {
            const uint32_t choice = choices & 3u;
            choices >>= 2;
            reference->system.SetInstanceID(choice == 0   ? 0
                                            : choice == 1 ? parent.GetInstanceID()
                                            : choice == 2 ? child.GetInstanceID()
                                                          : staleID);
        }
    }
    EmissionModule& burst = child.GetEmissionModule();
    burst.m_BurstCount = 1;
    burst.time[0] = 0.0f;
    burst.cnt[0] = burst.cntmax[0] = g_ChildBurst;
    child.GetInitialModule().startLifetime.scalar = g_ChildLifetime;
    child.GetInitialModule().startLifetime.RebuildCubicForm();
    child.GetInitialModule().maxNumParticles = kMaxFuzzParticles;
    child.GetState().playing = true;
}

// Planes on game objects at the input's small positions and turns; the collision settings as the input says.
std::vector<GameObject*> MakeCollisionWorld(FuzzInput& input)
{
    CollisionChoices& c = g_Collision;
    c.type = int32_t(input.TakeSize(3)) - 1;
    c.mode = int32_t(input.TakeSize(3)) - 1;
    c.quality = int32_t(input.TakeSize(4)) - 1;
    c.maxShapes = int32_t(input.TakeSize(300)) - 20;
    c.budget = int32_t(input.TakeSize(0xFFFF)) - 100;
    c.voxelSize = TakeFloat(input);
    c.hitBits = static_cast<uint32_t>(input.TakeSize(0xFFFF)) << 16 | static_cast<uint32_t>(input.TakeSize(0xFFFF));
    c.slotShift = int32_t(input.TakeSize(8)) - 4;
    c.extraCount = int32_t(input.TakeSize(8)) - 4;
    c.normal = Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input));
    c.offset = Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input));
    std::vector<GameObject*> planes;
    const size_t count = input.TakeSize(6);
    for (size_t n = 0; n < count; ++n) {
        Transform* transform = nullptr;
        GameObject* gameObject = ProduceWithTransform(transform);
        PlaceFromInput(input, *transform, false);
        gameObject->Activate();
        planes.push_back(gameObject);
    }
    return planes;
}

std::vector<GameObject*> g_Planes;

void ArmCollisions(ParticleSystem& system)
{
    CollisionModule& collision = system.GetCollisionModule();
    collision.enabled = true;
    // Out-of-range selectors as a script could leave them; stored values were checked on reading.
    collision.type = g_Collision.type;
    collision.collisionMode = g_Collision.mode;
    collision.quality = g_Collision.quality;
    collision.maxCollisionShapes = g_Collision.maxShapes;
    collision.voxelSize = g_Collision.voxelSize;
    for (size_t k = 0; k < size_t(CollisionModule::kMaxPlanes); ++k)
        collision.planes[k] = k < g_Planes.size() ? PPtr<Transform>(g_Planes[k]->QueryTransform()) : PPtr<Transform>();
}

void StepTenFrames(ParticleSystem& system)
{
    system.GetVelocityModule().enabled = true;
    system.GetForceModule().enabled = true;
    system.GetClampVelocityModule().enabled = true;
    system.GetExternalForcesModule().enabled = true;
    system.GetInheritVelocityModule().enabled = true;
    system.GetRotationModule().enabled = true;
    system.GetRotationBySpeedModule().enabled = true;
    // Each input stays quick: the storage's own cap is reached by the driver's tests.
    InitialModule& initial = system.GetInitialModule();
    initial.maxNumParticles = std::min(initial.maxNumParticles, kMaxFuzzParticles);
    system.GetState().playing = true;
    ParticleSystem& child = *static_cast<ParticleSystem*>(
        ProduceObject(ParticleSystem::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ParticleSystem& stale = *static_cast<ParticleSystem*>(
        ProduceObject(ParticleSystem::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    const int staleID = stale.GetInstanceID();
    DestroyObjectWithChecks(&stale);
    WireSubEmitters(system, child, staleID);
    ArmCollisions(system);
    ParticleSystem* both[2] = {&system, &child};
    for (int frame = 0; frame < 10; ++frame) {
        for (ParticleSystem* each : both) {
            each->GetState().frameUpdate = true;
            each->BeginUpdate(0.02f, false);
            Check(each->GetState().subEmitterRequestCapacity <= 1024);
        }
        for (ParticleSystem* each : both)
            each->Update(*each->GetParticleArrays(), 0.02f, false, false, g_Collision.budget);
        for (ParticleSystem* each : both) {
            each->EndUpdate();
            const ParticleRuntimeState& state = each->GetState();
            Check(state.windZones == nullptr && state.windZoneCount == 0);
            Check(state.collisionPlanes == nullptr && state.collisionPlaneCount == 0);
            // A collision step leaves no negative budget; without one the frame's given budget stays.
            Check(state.rayBudget >= 0 || state.rayBudget == g_Collision.budget);
            for (const ParticleCollisionEvent& event : each->GetParticleArrays()->GetRecordingCollisionEvents())
                Check(event.colliderInstanceID != 0);
            Check(state.birthSubEmitters == nullptr && state.deathSubEmitters == nullptr &&
                  state.subEmitterRequests == nullptr && state.subEmitterRequestCount == 0);
            const ParticleArrays& particles = *each->GetParticleArrays();
            Check(particles.HasConsistentChannels());
            Check(particles.GetParticleCount() <=
                  static_cast<uint32_t>(std::max(each->GetInitialModule().maxNumParticles, 0)));
        }
        // The spinning modules asked for the channel they write.
        const ParticleArrays& particles = *system.GetParticleArrays();
        Check(particles.HasAngularVelocity() || particles.GetParticleCount() == 0);
    }
    DestroyObjectWithChecks(&child);
    system.Emit(3);
    Check(system.GetParticleArrays()->GetParticleCount() <= static_cast<uint32_t>(std::max(initial.maxNumParticles, 0)));
    ApplyClosedForms(system);
    PlaceFromTheStoredShape(system);
    system.GetWorldBounds();
    system.Stop();
    system.Clear();
}

float QuickTime(float time)
{
    return std::fabs(time) > kMaxQuickTime && std::fabs(time) < 1e20f ? kMaxQuickTime : time;
}

// Single script records are not held to the limit (only the storage's), so they may pass it by their number.
void CheckWithinLimit(const ParticleSystem& system, uint32_t beyond = 0)
{
    const ParticleArrays& particles = *system.GetParticleArrays();
    Check(particles.HasConsistentChannels());
    Check(particles.GetParticleCount() <= static_cast<uint32_t>(std::max(system.GetMaxParticles(), 0)) + beyond);
}

// Simulate and its window, the closed-form rebuild, and script records and emission parameters.
void SimulateRebuildAndEmit(ParticleSystem& system)
{
    InitialModule& initial = system.GetInitialModule();
    const float lifetime = initial.startLifetime.ValueRange().max;
    if (lifetime > kMaxQuickLifetime && lifetime < kMinSlowLifetime) {
        initial.startLifetime = MinMaxCurve();
        initial.startLifetime.scalar = 1.0f;
        initial.startLifetime.RebuildCubicForm();
    }
    system.GetSubModule().enabled = false;
    for (int n = 0; n < 3; ++n) {
        system.Simulate(QuickTime(g_SimulateTimes[n]), (g_Restarts >> n & 1u) != 0);
        CheckStates(system);
        CheckWithinLimit(system);
    }
    ParticleRuntimeState& state = system.GetState();
    state.proceduralCapable = system.ComputeProceduralCapable();
    state.modifiedSincePlay = false;
    if (system.CanPlayProcedurally()) {
        state.playing = true;
        for (int n = 0; n < 2; ++n) {
            const float length = std::min(std::fabs(QuickTime(g_SimulateTimes[n])), 2.0f * kMaxQuickLifetime);
            system.BeginUpdate(length, true);
            system.Update(*system.GetParticleArrays(), length, true, true, 0);
            system.EndUpdate();
            CheckWithinLimit(system);
            uint64_t recorded = 0;
            for (const ProceduralEmission& batch : state.proceduralEmissions)
                recorded += batch.count;
            Check(recorded <= static_cast<uint64_t>(std::max(initial.maxNumParticles, 0)));
        }
    }
    EmitOverrides overrides;
    bool* flags[] = {&overrides.position,   &overrides.velocity,        &overrides.axisOfRotation,
                     &overrides.rotation,   &overrides.angularVelocity, &overrides.startSize,
                     &overrides.startColor, &overrides.randomSeed,      &overrides.startLifetime};
    for (size_t k = 0; k < sizeof(flags) / sizeof(flags[0]); ++k)
        *flags[k] = (g_Restarts >> (8 + k) & 1u) != 0;
    for (const ParticleSystemParticle& record : g_ScriptRecords)
        system.EmitParticle(record);
    CheckWithinLimit(system, kScriptRecords);
    system.EmitWithParameters(g_ScriptRecords[0], overrides, g_ScriptCount);
    CheckWithinLimit(system, kScriptRecords);
    system.SetParticles(g_ScriptRecords, std::min<int64_t>(g_ScriptCount, kScriptRecords));
    CheckWithinLimit(system);
    system.Stop();
    system.Clear();
}

void Exercise(ParticleSystem& system)
{
    const ParticleSystemSettings& settings = system.GetSettings();
    Check(settings.lengthInSec >= ParticleSystemSettings::kMinLength &&
          settings.lengthInSec <= ParticleSystemSettings::kMaxLength);
    Check(settings.speed >= 0.0f);
    Check(settings.startDelay.scalar >= 0.0f);
    Check(system.GetEmissionModule().m_BurstCount <= EmissionModule::kMaxBursts);
    Check(system.EstimateMaxParticles() <= ParticleArrays::kMaxParticleCount);
    system.ComputeProceduralCapable();
    // The object has no game object, so Play returns at once: the list's reservation is reached directly.
    system.AddToManager();
    system.RemoveFromManager();

    system.Play();
    CheckStates(system);
    system.Pause();
    CheckStates(system);
    system.Clear();
    CheckStates(system);
    system.Stop();
    CheckStates(system);
    Check(system.GetParticleCount() == 0);
    StepTenFrames(system);
    SimulateRebuildAndEmit(system);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(system, written);
}

void ReadEveryStoredVersion(ParticleSystem& system, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(system, buffer, ParticleSystem::kLayoutVersion, Exercise);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterMeshClassCallbacks, RegisterParticlesClassCallbacks, RegisterWindZoneClassCallbacks);
    ParticleSystemManager::Initialize();
    WindZoneList::Initialize();
    FuzzInput meshInput(data, size);
    g_Mesh = MakeFuzzMesh(meshInput, kMaxMeshIndexBytes, kMaxMeshVertices);
    const std::vector<GameObject*> zones = MakeWindZones(meshInput);
    g_SubEmitterChoices = static_cast<uint32_t>(meshInput.TakeSize(0xFFFFFF));
    g_ChildBurst = static_cast<uint16_t>(meshInput.TakeSize(0xFFFF));
    g_ChildLifetime = TakeFloat(meshInput);
    for (float& time : g_SimulateTimes)
        time = TakeFloat(meshInput);
    g_Restarts = static_cast<uint32_t>(meshInput.TakeSize(0xFFFFFF));
    for (ParticleSystemParticle& record : g_ScriptRecords) {
        float* fields[] = {&record.position.x, &record.velocity.z,        &record.rotationX,    &record.angularVelocity,
                           &record.size,       &record.remainingLifetime, &record.startLifetime};
        for (float* field : fields)
            *field = TakeFloat(meshInput);
        record.randomSeed = static_cast<uint32_t>(meshInput.TakeSize(0xFFFF));
    }
    g_ScriptCount = (int64_t(meshInput.TakeSize(0xFFFFFF)) << meshInput.TakeSize(12)) - 8;
    g_Planes = MakeCollisionWorld(meshInput);
    FuzzWorld3D world3D;
    FuzzWorld2D world2D;
    SetRaycastInterface(&world3D);
    SetPhysics2DModuleInterface(&world2D);
    Check(WindZoneList::Get()->GetCount() == int32_t(zones.size()));
    ReadObjectInBothByteOrders<ParticleSystem>(ParticleSystem::kClassID, data, size, Exercise, ReadEveryStoredVersion);
    SetRaycastInterface(nullptr);
    SetPhysics2DModuleInterface(nullptr);
    for (GameObject* plane : g_Planes)
        DestroyObjectWithChecks(plane);
    g_Planes.clear();
    for (GameObject* zone : zones)
        DestroyObjectWithChecks(zone);
    Check(WindZoneList::Get()->GetCount() == 0);
    DeleteObject(g_Mesh);
    g_Mesh = nullptr;
    return 0;
}
