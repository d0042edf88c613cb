// Sets the particle system's, its modules' and its renderer's script properties from a script with values read from
// the input (see Managed/Tests/ParticleSetterFuzzScripts.cs): every writable property, NaN, infinities, huge and
// negative numbers, enums outside their values, curves and gradients of any mode with or without objects, bursts,
// planes and sub-emitters at any index. Afterwards every value a setter wrote is inside the range stored data is
// held to, and the system steps and is prepared for a camera on the recording device (jobs inline), its draw
// record counting the particles whenever its mode draws.
#include "fuzz/FuzzParticleStage.h"
#include "fuzz/FuzzScriptRuntime.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename T> T* Make()
{
    return MakeFuzzObject<T>();
}

struct Session
{
    ParticleRenderStage* stage = nullptr;
    Transform* plane = nullptr;
    ScriptingMethod run;
};

Session* Start()
{
    AddInternalCallRegistration(&RegisterParticleSystemScriptBindings);
    auto* session = new Session();
    if (!StartFuzzScriptRuntime("/tmp/orbel-particle-setters-fuzz-XXXXXX", {ORBEL_PARTICLE_FUZZ_SCRIPTS_ASSEMBLY},
                                &RegisterParticleRenderClasses))
        return nullptr;
    session->stage = MakeParticleRenderStage();
    session->run = GetScriptingMethod("ParticleSetterFuzzScripts.dll", "ParticleFuzz", "Driver", "Run");
    if (!session->run)
        return nullptr;
    // A plane transform the collision calls may name.
    GameObject* ground = Make<GameObject>();
    session->plane = Make<Transform>();
    ground->AddComponentInternal(session->plane);
    ground->Activate();
    return session;
}

// What a setter wrote stays where the module's own checks hold stored values.
void CheckInRange(ParticleSystem& system)
{
    const ShapeModule& shape = system.GetShapeModule();
    Check(shape.type >= 0 && shape.type <= ShapeModule::kLastShapeType);
    Check(shape.placementMode >= 0 && shape.placementMode <= ShapeModule::kLastPlacementMode);
    Check(shape.radius >= 0.01f && shape.angle >= 0.0f && shape.angle <= 90.0f);
    const UVModule& sheet = system.GetUVModule();
    Check(sheet.tilesX >= 1 && sheet.tilesX <= UVModule::kMaxTilesX);
    Check(sheet.tilesY >= 1 && sheet.tilesY <= UVModule::kMaxTilesY);
    Check(sheet.rowIndex >= 0 && sheet.rowIndex < sheet.tilesY);
    Check(sheet.cycles >= 1.0f && sheet.cycles <= UVModule::kMaxCycles);
    Check(sheet.animationType == UVModule::kWholeSheet || sheet.animationType == UVModule::kSingleRow);
    const CollisionModule& collision = system.GetCollisionModule();
    Check(collision.type >= 0 && collision.type <= 1 && collision.collisionMode >= 0 && collision.collisionMode <= 1);
    Check(collision.quality >= 0 && collision.quality <= CollisionModule::kMaxQuality);
    Check(collision.voxelSize >= CollisionModule::kMinVoxelSize &&
          collision.voxelSize <= CollisionModule::kMaxVoxelSize);
    Check(collision.radiusScale >= 0.01f);
    const EmissionModule& emission = system.GetEmissionModule();
    Check(emission.m_BurstCount <= EmissionModule::kMaxBursts);
    for (int i = 0; i < emission.m_BurstCount; ++i)
        Check(emission.time[i] >= 0.0f && emission.cntmax[i] >= emission.cnt[i]);
    Check(system.GetClampVelocityModule().dampen >= 0.0f && system.GetClampVelocityModule().dampen <= 1.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = Start();
    if (!session)
        __builtin_trap();
    if (size == 0 || size > 2048)
        return 0;

    GameObject* gameObject = Make<GameObject>();
    Transform* transform = Make<Transform>();
    ParticleSystem* system = Make<ParticleSystem>();
    ParticleSystemRenderer* renderer = Make<ParticleSystemRenderer>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(system);
    gameObject->AddComponentInternal(renderer);
    gameObject->Activate();
    system->Play();

    MonoArray* bytes = NewScriptingArray(GetScriptingClass("mscorlib.dll", "System", "Byte"), size);
    Check(bytes != nullptr);
    std::memcpy(ScriptingArrayElements(bytes), data, size);
    ManagedCall call(session->run);
    call.AddObject(reinterpret_cast<MonoObject*>(bytes));
    call.AddObject(ScriptingWrapperFor(system));
    call.AddObject(ScriptingWrapperFor(renderer));
    call.AddObject(ScriptingWrapperFor(session->plane));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    Check(exception == nullptr);
    CheckInRange(*system);

    // A few particles whatever the settings allow (a small limit keeps each input quick), a short step, a draw.
    system->GetInitialModule().maxNumParticles = std::clamp(system->GetInitialModule().maxNumParticles, 8, 64);
    system->Emit(8);
    system->Simulate(0.05f, false);
    session->stage->device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    RenderNodeSource* nodes[] = {renderer};
    GetParticleSystemManager()->PrepareRendering(nodes, 1, *session->stage->camera);
    GetParticleSystemManager()->SyncJobs(true);
    const ParticleDrawRecord& record = renderer->GetDrawRecord();
    const uint16_t mode = renderer->GetSettings().renderMode;
    const bool draws = mode < ParticleRendererSettings::kMesh ||
                       (mode == ParticleRendererSettings::kMesh && record.meshBatches.meshCount > 0);
    Check(record.particleCount == (draws ? system->GetParticleCount() : 0u));

    gameObject->Deactivate(kDeactivateNormal);
    DestroyObjectWithChecks(gameObject);
    return 0;
}
