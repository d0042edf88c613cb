#include "Runtime/Particles/Scripting/ParticleScriptCallTable.h"

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Scripting/MinMaxCurveScripting.h"
#include "Runtime/Particles/Scripting/MinMaxGradientScripting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

// Module calls: a setter on a system that is gone does nothing, a getter gives a zero value. Setters wait for the
// jobs, then the module's own range checks run on what the script gave (the values select code paths, index
// tables and divide), so nothing a script writes reaches a consumer out of range.
namespace {
namespace particle_module_calls {
ParticleSystem* Target(MonoObject* system)
{
    return static_cast<ParticleSystem*>(ScriptingObjectGetCachedPtr(system));
}

template <auto Getter> using ModuleOf = std::remove_reference_t<decltype((std::declval<ParticleSystem&>().*Getter)())>;

template <auto Getter> ModuleOf<Getter>& Module(ParticleSystem& system)
{
    return (system.*Getter)();
}

void RequireFinite(float value)
{
    if (!std::isfinite(value))
        RaiseArgumentException("Particle system settings take finite numbers");
}

ParticleSystem* BeginWrite(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    if (system)
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            manager->SyncJobs(true);
    return system;
}

template <auto Getter> void EndWrite(ParticleSystem& system)
{
    auto& module = Module<Getter>(system);
    module.CheckConsistency();
    // The shape's mesh source follows its type, references and material index.
    if constexpr (std::is_same_v<ModuleOf<Getter>, ShapeModule>)
        module.UpdateMeshSource();
    system.GetState().modifiedSincePlay = true;
}

template <auto Getter, auto Field> int32_t GetBool(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    return system && Module<Getter>(*system).*Field ? 1 : 0;
}

template <auto Getter, auto Field> void SetBool(MonoObject* self, int32_t value)
{
    if (ParticleSystem* system = BeginWrite(self)) {
        Module<Getter>(*system).*Field = ScriptingBoolArg(value);
        EndWrite<Getter>(*system);
    }
}

template <auto Getter, auto Field>
using FieldOf = std::remove_cvref_t<decltype(std::declval<ModuleOf<Getter>&>().*Field)>;

template <auto Getter, auto Field> FieldOf<Getter, Field> GetValue(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    return system ? Module<Getter>(*system).*Field : FieldOf<Getter, Field>();
}

template <auto Getter, auto Field> void SetValue(MonoObject* self, FieldOf<Getter, Field> value)
{
    if constexpr (std::is_floating_point_v<FieldOf<Getter, Field>>)
        RequireFinite(value);
    if (ParticleSystem* system = BeginWrite(self)) {
        Module<Getter>(*system).*Field = value;
        EndWrite<Getter>(*system);
    }
}

// Vector2f and Vector3f fields through the script's variable.
template <auto Getter, auto Field> void GetVector(MonoObject* self, FieldOf<Getter, Field>* out)
{
    ParticleSystem* system = Target(self);
    *out = system ? Module<Getter>(*system).*Field : FieldOf<Getter, Field>();
}

template <auto Getter, auto Field> void SetVector(MonoObject* self, const FieldOf<Getter, Field>* value)
{
    for (float component : {value->x, value->y})
        RequireFinite(component);
    if (ParticleSystem* system = BeginWrite(self)) {
        Module<Getter>(*system).*Field = *value;
        EndWrite<Getter>(*system);
    }
}

template <auto Getter, auto Field> void GetCurve(MonoObject* self, MinMaxCurveScriptForm* form)
{
    if (ParticleSystem* system = Target(self))
        MinMaxCurveToScript(Module<Getter>(*system).*Field, *form);
    else
        form->mode = 0, form->minConstant = form->maxConstant = 0.0f;
}

template <auto Getter, auto Field> void SetCurve(MonoObject* self, const MinMaxCurveScriptForm* form)
{
    for (float value : {form->curveMultiplier, form->minConstant, form->maxConstant})
        RequireFinite(value);
    if (ParticleSystem* system = BeginWrite(self)) {
        MinMaxCurveFromScript(*form, Module<Getter>(*system).*Field);
        EndWrite<Getter>(*system);
    }
}

template <auto Getter, auto Field> void GetGradient(MonoObject* self, MinMaxGradientScriptForm* form)
{
    if (ParticleSystem* system = Target(self))
        MinMaxGradientToScript(Module<Getter>(*system).*Field, *form);
    else
        *form = MinMaxGradientScriptForm();
}

template <auto Getter, auto Field> void SetGradient(MonoObject* self, const MinMaxGradientScriptForm* form)
{
    if (ParticleSystem* system = BeginWrite(self)) {
        MinMaxGradientFromScript(*form, Module<Getter>(*system).*Field);
        EndWrite<Getter>(*system);
    }
}

// Object references: stored by instance ID, read back as the wrapper of what they resolve to.
template <auto Getter, auto Field> MonoObject* GetObject(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    if (!system)
        return nullptr;
    Object* object = ::ResolveNullable((Module<Getter>(*system).*Field).GetInstanceID());
    return object ? ScriptingWrapperFor(object) : nullptr;
}

template <auto Getter, auto Field> void SetObject(MonoObject* self, MonoObject* object)
{
    if (ParticleSystem* system = BeginWrite(self)) {
        (Module<Getter>(*system).*Field).SetInstanceID(ScriptingObjectGetInstanceID(object));
        EndWrite<Getter>(*system);
    }
}

// ---- Emission ----

int32_t Emission_GetBurstCount(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    return system ? system->GetEmissionModule().m_BurstCount : 0;
}

// The managed burst: time, then the minimum and maximum counts.
struct ScriptBurst
{
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};
static_assert(sizeof(ScriptBurst) == 8, "the script's burst is 8 bytes");

const ScriptBurst* BurstsOf(MonoArray* bursts, size_t& length)
{
    length = bursts ? ScriptingArrayLength(bursts) : 0;
    if (bursts && ScriptingArrayElementSize(bursts) != sizeof(ScriptBurst))
        RaiseArgumentException("The burst records are not %zu bytes wide", sizeof(ScriptBurst));
    return bursts ? reinterpret_cast<const ScriptBurst*>(ScriptingArrayElements(bursts)) : nullptr;
}

void Emission_SetBursts(MonoObject* self, MonoArray* bursts, int32_t size)
{
    size_t length = 0;
    const ScriptBurst* first = BurstsOf(bursts, length);
    size_t n = size >= 0 && size_t(size) <= length ? size_t(size) : length;
    n = std::min<size_t>(n, EmissionModule::kMaxBursts);
    for (size_t i = 0; i < n; ++i)
        RequireFinite(first[i].time);
    ParticleSystem* system = BeginWrite(self);
    if (!system)
        return;
    EmissionModule& emission = system->GetEmissionModule();
    for (size_t i = 0; i < n; ++i) {
        emission.time[i] = first[i].time;
        emission.cnt[i] = first[i].minCount;
        emission.cntmax[i] = first[i].maxCount;
    }
    emission.m_BurstCount = static_cast<uint8_t>(n);
    EndWrite<&ParticleSystem::GetEmissionModule>(*system);
}

int32_t Emission_GetBursts(MonoObject* self, MonoArray* bursts)
{
    size_t length = 0;
    auto* out = const_cast<ScriptBurst*>(BurstsOf(bursts, length));
    ParticleSystem* system = Target(self);
    if (!system)
        return 0;
    const EmissionModule& emission = system->GetEmissionModule();
    const size_t n = std::min<size_t>({length, emission.m_BurstCount, size_t(EmissionModule::kMaxBursts)});
    for (size_t i = 0; i < n; ++i)
        out[i] = ScriptBurst{emission.time[i], emission.cnt[i], emission.cntmax[i]};
    return static_cast<int32_t>(n);
}

// ---- Shape ----

void Shape_GetBox(MonoObject* self, Vector3f* box)
{
    ParticleSystem* system = Target(self);
    *box = system
               ? Vector3f(system->GetShapeModule().boxX, system->GetShapeModule().boxY, system->GetShapeModule().boxZ)
               : Vector3f(0.0f, 0.0f, 0.0f);
}

void Shape_SetBox(MonoObject* self, const Vector3f* box)
{
    for (float component : {box->x, box->y, box->z})
        RequireFinite(component);
    if (ParticleSystem* system = BeginWrite(self)) {
        ShapeModule& shape = system->GetShapeModule();
        shape.boxX = box->x;
        shape.boxY = box->y;
        shape.boxZ = box->z;
        EndWrite<&ParticleSystem::GetShapeModule>(*system);
    }
}

// ---- Collision ----

int32_t Collision_GetCollidesWith(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    return system ? static_cast<int32_t>(system->GetCollisionModule().collidesWith.m_Bits) : 0;
}

void Collision_SetCollidesWith(MonoObject* self, int32_t mask)
{
    if (ParticleSystem* system = BeginWrite(self)) {
        system->GetCollisionModule().collidesWith.m_Bits = static_cast<uint32_t>(mask);
        EndWrite<&ParticleSystem::GetCollisionModule>(*system);
    }
}

PPtr<Transform>& PlaneSlot(ParticleSystem& system, int32_t index)
{
    return system.GetCollisionModule().planes[std::clamp<int32_t>(index, 0, CollisionModule::kMaxPlanes - 1)];
}

void Collision_SetPlane(MonoObject* self, int32_t index, MonoObject* transform)
{
    ParticleSystem& system = ScriptingThis<ParticleSystem>(self);
    BeginWrite(self);
    PlaneSlot(system, index).SetInstanceID(ScriptingObjectGetInstanceID(transform));
    EndWrite<&ParticleSystem::GetCollisionModule>(system);
}

MonoObject* Collision_GetPlane(MonoObject* self, int32_t index)
{
    ParticleSystem& system = ScriptingThis<ParticleSystem>(self);
    Object* object = ::ResolveNullable(PlaneSlot(system, index).GetInstanceID());
    return object ? ScriptingWrapperFor(object) : nullptr;
}

int32_t Collision_GetMaxPlaneCount(MonoObject*)
{
    return CollisionModule::GetMaxPlaneCount();
}

// ---- Sub-emitters ----

// Two children per event; other indices name no field.
template <SubEmitterReference SubModule::*First, SubEmitterReference SubModule::*Second>
SubEmitterReference& SubEmitterSlot(MonoObject* self, int32_t index)
{
    ParticleSystem& system = ScriptingThis<ParticleSystem>(self);
    if (index != 0 && index != 1)
        RaiseIndexOutOfRangeException("Sub-emitter index %d is neither 0 nor 1", index);
    return system.GetSubModule().*(index == 0 ? First : Second);
}

template <SubEmitterReference SubModule::*First, SubEmitterReference SubModule::*Second>
void SetSubEmitter(MonoObject* self, int32_t index, MonoObject* child)
{
    SubEmitterReference& slot = SubEmitterSlot<First, Second>(self, index);
    BeginWrite(self);
    slot.system.SetInstanceID(ScriptingObjectGetInstanceID(child));
}

template <SubEmitterReference SubModule::*First, SubEmitterReference SubModule::*Second>
MonoObject* GetSubEmitter(MonoObject* self, int32_t index)
{
    ParticleSystem* child = SubEmitterSlot<First, Second>(self, index).system.Resolve();
    return child ? ScriptingWrapperFor(child) : nullptr;
}

// ---- Texture sheet ----

int32_t UV_GetCycleCount(MonoObject* self)
{
    ParticleSystem* system = Target(self);
    // Truncated as scripts take it; a count no int holds (never stored by these setters) reads as 0.
    const float cycles = system ? system->GetUVModule().cycles : 0.0f;
    return cycles > -2.0e9f && cycles < 2.0e9f ? static_cast<int32_t>(cycles) : 0;
}

void UV_SetCycleCount(MonoObject* self, int32_t cycles)
{
    if (ParticleSystem* system = BeginWrite(self)) {
        system->GetUVModule().cycles = static_cast<float>(cycles);
        EndWrite<&ParticleSystem::GetUVModule>(*system);
    }
}

// ---- The table ----

#define ENABLED(Struct, Getter)                                                                                        \
    {"OrbelEngine.ParticleSystem/" Struct "::SetEnabled",                                                              \
     InternalCallEntry(&SetBool<Getter, &ParticleModule::enabled>)},                                                   \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::GetEnabled",                                                           \
            InternalCallEntry(&GetBool<Getter, &ParticleModule::enabled>)                                              \
    }
#define BOOL(Struct, Name, Getter, Field)                                                                              \
    {"OrbelEngine.ParticleSystem/" Struct "::Set" Name, InternalCallEntry(&SetBool<Getter, Field>)},                   \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::Get" Name, InternalCallEntry(&GetBool<Getter, Field>)                  \
    }
#define VALUE(Struct, Name, Getter, Field)                                                                             \
    {"OrbelEngine.ParticleSystem/" Struct "::Set" Name, InternalCallEntry(&SetValue<Getter, Field>)},                  \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::Get" Name, InternalCallEntry(&GetValue<Getter, Field>)                 \
    }
#define CURVE(Struct, Name, Getter, Field)                                                                             \
    {"OrbelEngine.ParticleSystem/" Struct "::Set" Name, InternalCallEntry(&SetCurve<Getter, Field>)},                  \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::Get" Name, InternalCallEntry(&GetCurve<Getter, Field>)                 \
    }
#define GRADIENT(Struct, Getter, Field)                                                                                \
    {"OrbelEngine.ParticleSystem/" Struct "::SetColor", InternalCallEntry(&SetGradient<Getter, Field>)},               \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::GetColor", InternalCallEntry(&GetGradient<Getter, Field>)              \
    }
#define VECTOR(Struct, Name, Getter, Field)                                                                            \
    {"OrbelEngine.ParticleSystem/" Struct "::INTERNAL_CALL_Set" Name, InternalCallEntry(&SetVector<Getter, Field>)},   \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::INTERNAL_CALL_Get" Name, InternalCallEntry(&GetVector<Getter, Field>)  \
    }
#define OBJECT(Struct, Name, Getter, Field)                                                                            \
    {"OrbelEngine.ParticleSystem/" Struct "::Set" Name, InternalCallEntry(&SetObject<Getter, Field>)},                 \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::Get" Name, InternalCallEntry(&GetObject<Getter, Field>)                \
    }
#define SUB_EMITTER(Name, First, Second)                                                                               \
    {"OrbelEngine.ParticleSystem/SubEmittersModule::Set" Name, InternalCallEntry(&SetSubEmitter<First, Second>)},      \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/SubEmittersModule::Get" Name, InternalCallEntry(&GetSubEmitter<First, Second>)     \
    }
#define CALL(Struct, Name, Function)                                                                                   \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem/" Struct "::" Name, InternalCallEntry(Function)                                    \
    }

constexpr auto kEmission = &ParticleSystem::GetEmissionModule;
constexpr auto kShape = &ParticleSystem::GetShapeModule;
constexpr auto kVelocity = &ParticleSystem::GetVelocityModule;
constexpr auto kClamp = &ParticleSystem::GetClampVelocityModule;
constexpr auto kInherit = &ParticleSystem::GetInheritVelocityModule;
constexpr auto kForce = &ParticleSystem::GetForceModule;
constexpr auto kColor = &ParticleSystem::GetColorModule;
constexpr auto kColorBySpeed = &ParticleSystem::GetColorBySpeedModule;
constexpr auto kSize = &ParticleSystem::GetSizeModule;
constexpr auto kSizeBySpeed = &ParticleSystem::GetSizeBySpeedModule;
constexpr auto kRotation = &ParticleSystem::GetRotationModule;
constexpr auto kRotationBySpeed = &ParticleSystem::GetRotationBySpeedModule;
constexpr auto kExternal = &ParticleSystem::GetExternalForcesModule;
constexpr auto kCollision = &ParticleSystem::GetCollisionModule;
constexpr auto kSub = &ParticleSystem::GetSubModule;
constexpr auto kUV = &ParticleSystem::GetUVModule;

const ParticleScriptCall kModuleScriptCalls[] = {
    ENABLED("EmissionModule", kEmission),
    VALUE("EmissionModule", "Type", kEmission, &EmissionModule::m_Type),
    CURVE("EmissionModule", "Rate", kEmission, &EmissionModule::rate),
    CALL("EmissionModule", "GetBurstCount", &Emission_GetBurstCount),
    CALL("EmissionModule", "SetBursts", &Emission_SetBursts),
    CALL("EmissionModule", "GetBursts", &Emission_GetBursts),

    ENABLED("ShapeModule", kShape),
    VALUE("ShapeModule", "ShapeType", kShape, &ShapeModule::type),
    BOOL("ShapeModule", "RandomDirection", kShape, &ShapeModule::randomDirection),
    VALUE("ShapeModule", "Radius", kShape, &ShapeModule::radius),
    VALUE("ShapeModule", "Angle", kShape, &ShapeModule::angle),
    VALUE("ShapeModule", "Length", kShape, &ShapeModule::length),
    CALL("ShapeModule", "INTERNAL_CALL_SetBox", &Shape_SetBox),
    CALL("ShapeModule", "INTERNAL_CALL_GetBox", &Shape_GetBox),
    VALUE("ShapeModule", "Arc", kShape, &ShapeModule::arc),
    VALUE("ShapeModule", "MeshShapeType", kShape, &ShapeModule::placementMode),
    OBJECT("ShapeModule", "Mesh", kShape, &ShapeModule::m_Mesh),
    OBJECT("ShapeModule", "MeshRenderer", kShape, &ShapeModule::m_MeshRenderer),
    OBJECT("ShapeModule", "SkinnedMeshRenderer", kShape, &ShapeModule::m_SkinnedMeshRenderer),
    BOOL("ShapeModule", "UseMeshMaterialIndex", kShape, &ShapeModule::m_UseMeshMaterialIndex),
    VALUE("ShapeModule", "MeshMaterialIndex", kShape, &ShapeModule::m_MeshMaterialIndex),
    BOOL("ShapeModule", "UseMeshColors", kShape, &ShapeModule::m_UseMeshColors),
    VALUE("ShapeModule", "NormalOffset", kShape, &ShapeModule::m_MeshNormalOffset),

    ENABLED("VelocityOverLifetimeModule", kVelocity),
    CURVE("VelocityOverLifetimeModule", "X", kVelocity, &VelocityModule::x),
    CURVE("VelocityOverLifetimeModule", "Y", kVelocity, &VelocityModule::y),
    CURVE("VelocityOverLifetimeModule", "Z", kVelocity, &VelocityModule::z),
    BOOL("VelocityOverLifetimeModule", "WorldSpace", kVelocity, &VelocityModule::inWorldSpace),

    ENABLED("LimitVelocityOverLifetimeModule", kClamp),
    CURVE("LimitVelocityOverLifetimeModule", "X", kClamp, &ClampVelocityModule::x),
    CURVE("LimitVelocityOverLifetimeModule", "Y", kClamp, &ClampVelocityModule::y),
    CURVE("LimitVelocityOverLifetimeModule", "Z", kClamp, &ClampVelocityModule::z),
    CURVE("LimitVelocityOverLifetimeModule", "Magnitude", kClamp, &ClampVelocityModule::magnitude),
    VALUE("LimitVelocityOverLifetimeModule", "Dampen", kClamp, &ClampVelocityModule::dampen),
    BOOL("LimitVelocityOverLifetimeModule", "SeparateAxes", kClamp, &ClampVelocityModule::separateAxis),
    BOOL("LimitVelocityOverLifetimeModule", "WorldSpace", kClamp, &ClampVelocityModule::inWorldSpace),

    ENABLED("InheritVelocityModule", kInherit),
    VALUE("InheritVelocityModule", "Mode", kInherit, &InheritVelocityModule::m_Mode),
    CURVE("InheritVelocityModule", "Curve", kInherit, &InheritVelocityModule::m_Curve),

    ENABLED("ForceOverLifetimeModule", kForce),
    CURVE("ForceOverLifetimeModule", "X", kForce, &ForceModule::x),
    CURVE("ForceOverLifetimeModule", "Y", kForce, &ForceModule::y),
    CURVE("ForceOverLifetimeModule", "Z", kForce, &ForceModule::z),
    BOOL("ForceOverLifetimeModule", "WorldSpace", kForce, &ForceModule::inWorldSpace),
    BOOL("ForceOverLifetimeModule", "Randomized", kForce, &ForceModule::randomizePerFrame),

    ENABLED("ColorOverLifetimeModule", kColor),
    GRADIENT("ColorOverLifetimeModule", kColor, &ColorModule::gradient),

    ENABLED("ColorBySpeedModule", kColorBySpeed),
    GRADIENT("ColorBySpeedModule", kColorBySpeed, &ColorBySpeedModule::gradient),
    VECTOR("ColorBySpeedModule", "Range", kColorBySpeed, &ColorBySpeedModule::range),

    ENABLED("SizeOverLifetimeModule", kSize),
    CURVE("SizeOverLifetimeModule", "Size", kSize, &SizeModule::curve),

    ENABLED("SizeBySpeedModule", kSizeBySpeed),
    CURVE("SizeBySpeedModule", "Size", kSizeBySpeed, &SizeBySpeedModule::curve),
    VECTOR("SizeBySpeedModule", "Range", kSizeBySpeed, &SizeBySpeedModule::range),

    ENABLED("RotationOverLifetimeModule", kRotation),
    CURVE("RotationOverLifetimeModule", "X", kRotation, &RotationModule::x),
    CURVE("RotationOverLifetimeModule", "Y", kRotation, &RotationModule::y),
    CURVE("RotationOverLifetimeModule", "Z", kRotation, &RotationModule::curve),
    BOOL("RotationOverLifetimeModule", "SeparateAxes", kRotation, &RotationModule::separateAxes),

    ENABLED("RotationBySpeedModule", kRotationBySpeed),
    CURVE("RotationBySpeedModule", "X", kRotationBySpeed, &RotationBySpeedModule::x),
    CURVE("RotationBySpeedModule", "Y", kRotationBySpeed, &RotationBySpeedModule::y),
    CURVE("RotationBySpeedModule", "Z", kRotationBySpeed, &RotationBySpeedModule::curve),
    BOOL("RotationBySpeedModule", "SeparateAxes", kRotationBySpeed, &RotationBySpeedModule::separateAxes),
    VECTOR("RotationBySpeedModule", "Range", kRotationBySpeed, &RotationBySpeedModule::range),

    ENABLED("ExternalForcesModule", kExternal),
    VALUE("ExternalForcesModule", "Multiplier", kExternal, &ExternalForcesModule::multiplier),

    ENABLED("CollisionModule", kCollision),
    VALUE("CollisionModule", "Type", kCollision, &CollisionModule::type),
    VALUE("CollisionModule", "Mode", kCollision, &CollisionModule::collisionMode),
    CURVE("CollisionModule", "Dampen", kCollision, &CollisionModule::m_Dampen),
    CURVE("CollisionModule", "Bounce", kCollision, &CollisionModule::m_Bounce),
    CURVE("CollisionModule", "EnergyLoss", kCollision, &CollisionModule::m_EnergyLossOnCollision),
    VALUE("CollisionModule", "MinKillSpeed", kCollision, &CollisionModule::minKillSpeed),
    CALL("CollisionModule", "SetCollidesWith", &Collision_SetCollidesWith),
    CALL("CollisionModule", "GetCollidesWith", &Collision_GetCollidesWith),
    BOOL("CollisionModule", "EnableDynamicColliders", kCollision, &CollisionModule::collidesWithDynamic),
    BOOL("CollisionModule", "EnableInteriorCollisions", kCollision, &CollisionModule::interiorCollisions),
    VALUE("CollisionModule", "MaxCollisionShapes", kCollision, &CollisionModule::maxCollisionShapes),
    VALUE("CollisionModule", "Quality", kCollision, &CollisionModule::quality),
    VALUE("CollisionModule", "VoxelSize", kCollision, &CollisionModule::voxelSize),
    VALUE("CollisionModule", "RadiusScale", kCollision, &CollisionModule::radiusScale),
    BOOL("CollisionModule", "UsesCollisionMessages", kCollision, &CollisionModule::collisionMessages),
    CALL("CollisionModule", "SetPlane", &Collision_SetPlane),
    CALL("CollisionModule", "GetPlane", &Collision_GetPlane),
    CALL("CollisionModule", "GetMaxPlaneCount", &Collision_GetMaxPlaneCount),

    ENABLED("SubEmittersModule", kSub),
    SUB_EMITTER("Birth", &SubModule::subEmitterBirth, &SubModule::subEmitterBirth1),
    SUB_EMITTER("Collision", &SubModule::subEmitterCollision, &SubModule::subEmitterCollision1),
    SUB_EMITTER("Death", &SubModule::subEmitterDeath, &SubModule::subEmitterDeath1),

    ENABLED("TextureSheetAnimationModule", kUV),
    VALUE("TextureSheetAnimationModule", "NumTilesX", kUV, &UVModule::tilesX),
    VALUE("TextureSheetAnimationModule", "NumTilesY", kUV, &UVModule::tilesY),
    VALUE("TextureSheetAnimationModule", "AnimationType", kUV, &UVModule::animationType),
    BOOL("TextureSheetAnimationModule", "UseRandomRow", kUV, &UVModule::randomRow),
    CURVE("TextureSheetAnimationModule", "FrameOverTime", kUV, &UVModule::frameOverTime),
    CALL("TextureSheetAnimationModule", "SetCycleCount", &UV_SetCycleCount),
    CALL("TextureSheetAnimationModule", "GetCycleCount", &UV_GetCycleCount),
    VALUE("TextureSheetAnimationModule", "RowIndex", kUV, &UVModule::rowIndex),
};
} // namespace particle_module_calls
} // namespace

std::span<const ParticleScriptCall> ParticleModuleScriptCalls()
{
    return particle_module_calls::kModuleScriptCalls;
}
