#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Scripting/MinMaxCurveScripting.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Particles/Tests/Support/ParticleScriptFixture.h"

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>

// The module structs, the renderer and the rest of the system's settings as scripts reach them.
namespace {
class ParticleModuleScriptTest : public ParticleScriptTest
{
protected:
    ManagedCall Prepare(const char* method) { return PrepareIn("ModuleCalls", method); }

    std::string SetAndRead(MonoObject* system, const char* module, const char* property, int hundredths)
    {
        ManagedCall call = Prepare("SetAndRead");
        call.AddObject(system);
        call.AddString(module);
        call.AddString(property);
        call.AddInt(hundredths);
        return Text(call.Invoke(nullptr));
    }

    std::string Touch(MonoObject* system, const char* member, Object* argument = nullptr)
    {
        ManagedCall call = Prepare("Touch");
        call.AddObject(system);
        call.AddString(member);
        call.AddObject(argument ? ScriptingWrapperFor(argument) : nullptr);
        return Text(call.Invoke(nullptr));
    }

    std::string Draw(MonoObject* renderer, const char* member, Object* mesh = nullptr)
    {
        ManagedCall call = Prepare("Renderer");
        call.AddObject(renderer);
        call.AddString(member);
        call.AddObject(mesh ? ScriptingWrapperFor(mesh) : nullptr);
        return Text(call.Invoke(nullptr));
    }
};

constexpr const char* kUnreadableCurve =
    "Reading particle curves from script is unsupported unless they are in constant mode";

std::string Names(std::span<const char* const> names)
{
    std::string text;
    for (const char* name : names)
        text += std::string(name) + "\n";
    return text;
}
} // namespace

// One table: the system's calls first, then the modules', the renderer's and the collision events'; no name twice.
TEST(ParticleScriptCallTable, HoldsEveryCallOnceInOrder)
{
    const std::span<const char* const> names = ParticleScriptCallNames();
    ASSERT_EQ(names.size(), 270u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name is registered twice";
    EXPECT_STREQ(names[0], "OrbelEngine.ParticleSystem::get_startDelay");
    EXPECT_STREQ(names[3], "OrbelEngine.ParticleSystem::get_time");
    EXPECT_STREQ(names[53], "OrbelEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor");
    EXPECT_STREQ(names[54], "OrbelEngine.ParticleSystem/EmissionModule::SetEnabled");
    EXPECT_STREQ(names[58], "OrbelEngine.ParticleSystem/EmissionModule::SetRate");
    EXPECT_STREQ(names[241], "OrbelEngine.ParticleSystem/TextureSheetAnimationModule::GetRowIndex");
    EXPECT_STREQ(names[242], "OrbelEngine.ParticleSystemRenderer::get_renderMode");
    EXPECT_STREQ(names[265], "OrbelEngine.ParticleSystemRenderer::set_mesh");
    EXPECT_STREQ(names[269], "OrbelEngine.ParticleCollisionEvent::InstanceIDToColliderComponent");
}

// Every internal call the managed particle classes declare has its native function, and the table has no call the
// managed side lacks.
TEST_F(ParticleModuleScriptTest, ManagedDeclarationsMatchTheTable)
{
    START_PARTICLE_SCRIPTS();
    std::istringstream declared(Text(Prepare("DeclaredInternalCalls").Invoke(nullptr)));
    std::set<std::string> managed;
    for (std::string line; std::getline(declared, line);)
        managed.insert(line);
    const std::span<const char* const> names = ParticleScriptCallNames();
    const std::set<std::string> native(names.begin(), names.end());
    EXPECT_EQ(managed, native) << Names(names);
}

// GetRate reads the constant states; any other state reports and writes only the mode.
TEST(MinMaxCurveScripting, OnlyConstantStatesReadBack)
{
    MinMaxCurve scalar;
    scalar.minMaxState = MinMaxCurveState::ScalarValue;
    scalar.scalar = 10.0f;
    MinMaxCurve between;
    between.minMaxState = MinMaxCurveState::RandomBetweenScalars;
    SetSingleKey(between.minCurve, 0.0f, 0.5f);
    SetSingleKey(between.maxCurve, 0.0f, 1.0f);
    between.scalar = 20.0f;
    const struct
    {
        const MinMaxCurve* curve;
        int mode;
        float min, max;
    } cases[] = {{&scalar, 0, 0.0f, 10.0f}, {&between, 3, 10.0f, 20.0f}};
    for (const auto& row : cases) {
        MinMaxCurveScriptForm form;
        form.minConstant = form.maxConstant = -7.0f;
        MinMaxCurveToScript(*row.curve, form);
        EXPECT_EQ(form.mode, row.mode);
        EXPECT_FLOAT_EQ(form.minConstant, row.min) << row.mode;
        EXPECT_FLOAT_EQ(form.maxConstant, row.max) << row.mode;
    }

    MinMaxCurve scaled;
    scaled.minMaxState = MinMaxCurveState::ScaledCurve;
    MinMaxCurveScriptForm form;
    form.curveMultiplier = 3.0f;
    form.minConstant = form.maxConstant = -7.0f;
    ReportCapture log;
    MinMaxCurveToScript(scaled, form);
    EXPECT_TRUE(log.Contains(kUnreadableCurve));
    EXPECT_EQ(form.mode, 1);
    EXPECT_EQ(form.curveMultiplier, 3.0f);
    EXPECT_EQ(form.minConstant, -7.0f);
    EXPECT_EQ(form.maxConstant, -7.0f);
}

// Two constants become the larger one times first keys of at most 1; the scale never falls to 0.
TEST(MinMaxCurveScripting, TwoConstantsBecomeScaledFirstKeys)
{
    const struct
    {
        float min, max, scalar, minKey, maxKey;
    } cases[] = {
        {2.0f, 8.0f, 8.0f, 0.25f, 1.0f}, {0.0f, 0.0f, 0.001f, 0.0f, 0.0f}, {-4.0f, -2.0f, 0.001f, -4000.0f, -2000.0f}};
    for (const auto& row : cases) {
        MinMaxCurve curve;
        MinMaxCurveScriptForm form;
        form.mode = 3;
        form.minConstant = row.min;
        form.maxConstant = row.max;
        MinMaxCurveFromScript(form, curve);
        EXPECT_EQ(curve.minMaxState, MinMaxCurveState::RandomBetweenScalars);
        EXPECT_FLOAT_EQ(curve.scalar, row.scalar) << row.max;
        ASSERT_EQ(curve.minCurve.GetKeyCount(), 1) << row.max;
        ASSERT_EQ(curve.maxCurve.GetKeyCount(), 1) << row.max;
        EXPECT_FLOAT_EQ(curve.minCurve.GetKey(0).value, row.minKey) << row.max;
        EXPECT_FLOAT_EQ(curve.maxCurve.GetKey(0).value, row.maxKey) << row.max;
        EXPECT_FLOAT_EQ(curve.RandomBetweenScalarsValue(1.0f), row.max) << row.max;
    }
}

// A single key that is not a finite number is dropped, leaving the curve without keys.
TEST(MinMaxCurveScripting, SingleKeyDropsKeysThatAreNotFinite)
{
    AnimationCurve<float> curve;
    SetSingleKey(curve, 0.0f, 2.0f);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.Evaluate(0.5f), 2.0f);
    SetSingleKey(curve, 0.0f, std::nanf(""));
    EXPECT_EQ(curve.GetKeyCount(), 0);
}

// Each module property a script sets reaches its module and reads back; values outside a stored range are brought
// into it as stored data is (tiles, shape type, voxel size, collision quality, cycles, NaN-free curves).
TEST_F(ParticleModuleScriptTest, ModulePropertiesReachTheirModulesInRange)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const struct
    {
        const char* module;
        const char* property;
        int hundredths;
        const char* readBack;
        std::function<bool(ParticleSystem&)> stored;
    } cases[] = {
        {"emission", "enabled", 0, "False", [](ParticleSystem& s) { return !s.GetEmissionModule().enabled; }},
        {"emission", "rate", 4000, "0 0.00 40.00", [](ParticleSystem& s) { return s.GetEmissionRate() == 40.0f; }},
        {"emission", "type", 1, "1", [](ParticleSystem& s) { return s.GetEmissionModule().m_Type == 1; }},
        {"shape", "shapeType", 99, "14", [](ParticleSystem& s) { return s.GetShapeModule().type == 14; }},
        {"shape", "radius", -300, "0.01", [](ParticleSystem& s) { return s.GetShapeModule().radius == 0.01f; }},
        {"shape", "box", 150, "1.50,3.00,6.00", [](ParticleSystem& s) { return s.GetShapeModule().boxZ == 6.0f; }},
        {"shape", "meshShapeType", -1, "0", [](ParticleSystem& s) { return s.GetShapeModule().placementMode == 0; }},
        {"velocityOverLifetime", "z", 250, "0 0.00 2.50",
         [](ParticleSystem& s) { return s.GetVelocityModule().z.scalar == 2.5f; }},
        {"velocityOverLifetime", "space", 1, "1", [](ParticleSystem& s) { return s.GetVelocityModule().inWorldSpace; }},
        {"limitVelocityOverLifetime", "dampen", 300, "1.00",
         [](ParticleSystem& s) { return s.GetClampVelocityModule().dampen == 1.0f; }},
        {"limitVelocityOverLifetime", "separateAxes", 1, "True",
         [](ParticleSystem& s) { return s.GetClampVelocityModule().separateAxis; }},
        {"inheritVelocity", "mode", 1, "1", [](ParticleSystem& s) { return s.GetInheritVelocityModule().m_Mode == 1; }},
        {"forceOverLifetime", "x", 125, "0 0.00 1.25",
         [](ParticleSystem& s) { return s.GetForceModule().x.scalar == 1.25f; }},
        {"forceOverLifetime", "randomized", 1, "True",
         [](ParticleSystem& s) { return s.GetForceModule().randomizePerFrame; }},
        {"colorOverLifetime", "color", 50, "0 0.50",
         [](ParticleSystem& s) { return s.GetColorModule().gradient.maxColor.r == 128; }},
        {"colorBySpeed", "range", 200, "2.00,4.00",
         [](ParticleSystem& s) { return s.GetColorBySpeedModule().range.y == 4.0f; }},
        {"sizeOverLifetime", "size", 75, "0 0.00 0.75",
         [](ParticleSystem& s) { return s.GetSizeModule().curve.scalar == 0.75f; }},
        {"sizeBySpeed", "range", 100, "1.00,2.00",
         [](ParticleSystem& s) { return s.GetSizeBySpeedModule().range.x == 1.0f; }},
        {"rotationOverLifetime", "z", 314, "0 0.00 3.14",
         [](ParticleSystem& s) { return s.GetRotationModule().curve.scalar == 3.14f; }},
        {"rotationBySpeed", "separateAxes", 1, "True",
         [](ParticleSystem& s) { return s.GetRotationBySpeedModule().separateAxes; }},
        {"externalForces", "multiplier", 250, "2.50",
         [](ParticleSystem& s) { return s.GetExternalForcesModule().multiplier == 2.5f; }},
        {"collision", "type", 7, "1", [](ParticleSystem& s) { return s.GetCollisionModule().type == 1; }},
        {"collision", "quality", 5, "2", [](ParticleSystem& s) { return s.GetCollisionModule().quality == 2; }},
        {"collision", "voxelSize", 0, "0.00",
         [](ParticleSystem& s) { return s.GetCollisionModule().voxelSize == CollisionModule::kMinVoxelSize; }},
        {"collision", "bounce", 500, "0 0.00 2.00",
         [](ParticleSystem& s) { return s.GetCollisionModule().m_Bounce.scalar == 2.0f; }},
        {"collision", "collidesWith", 6, "6",
         [](ParticleSystem& s) { return s.GetCollisionModule().collidesWith.m_Bits == 6u; }},
        {"collision", "sendCollisionMessages", 1, "True",
         [](ParticleSystem& s) { return s.GetCollisionModule().collisionMessages; }},
        {"subEmitters", "enabled", 1, "True", [](ParticleSystem& s) { return s.GetSubModule().enabled; }},
        {"textureSheetAnimation", "numTilesX", 0, "1", [](ParticleSystem& s) { return s.GetUVModule().tilesX == 1; }},
        {"textureSheetAnimation", "numTilesY", 4, "4", [](ParticleSystem& s) { return s.GetUVModule().tilesY == 4; }},
        {"textureSheetAnimation", "rowIndex", 9, "3", [](ParticleSystem& s) { return s.GetUVModule().rowIndex == 3; }},
        {"textureSheetAnimation", "cycleCount", 3, "3",
         [](ParticleSystem& s) { return s.GetUVModule().cycles == 3.0f; }},
        {"textureSheetAnimation", "animation", 1, "1",
         [](ParticleSystem& s) { return s.GetUVModule().animationType == 1; }},
    };
    for (const auto& row : cases) {
        system->GetState().modifiedSincePlay = false;
        EXPECT_EQ(SetAndRead(wrapper, row.module, row.property, row.hundredths), row.readBack)
            << row.module << "." << row.property;
        EXPECT_TRUE(row.stored(*system)) << row.module << "." << row.property;
        EXPECT_TRUE(system->GetState().modifiedSincePlay) << row.module << "." << row.property;
    }
    // A stored count with a fraction reads truncated.
    system->GetUVModule().cycles = 2.9f;
    EXPECT_EQ(SetAndRead(wrapper, "textureSheetAnimation", "cycleCount", INT_MIN), "2");

    // What the script set runs: a step and the frames of the sheet.
    system->GetUVModule().enabled = true;
    system->Emit(20);
    system->Simulate(0.5f, false);
    EXPECT_EQ(system->GetParticleCount(), 20u);
}

// Curves in the other forms: two constants, a curve (copied from the script's curve, or kept when the script
// gives none), and numbers that are not finite.
TEST_F(ParticleModuleScriptTest, RateTakesEveryCurveForm)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const MinMaxCurve& rate = system->GetEmissionModule().rate;
    EXPECT_EQ(Touch(wrapper, "rate(2,8)"), "3 2.00 8.00");
    EXPECT_EQ(rate.scalar, 8.0f);
    EXPECT_EQ(Touch(wrapper, "rate(0,0)"), "3 0.00 0.00");
    EXPECT_EQ(rate.scalar, 0.001f);

    ReportCapture log;
    EXPECT_EQ(Touch(wrapper, "rate(curve)"), "1 0.00 0.00");
    EXPECT_TRUE(log.Contains(kUnreadableCurve));
    EXPECT_EQ(rate.minMaxState, MinMaxCurveState::ScaledCurve);
    EXPECT_EQ(rate.scalar, 3.0f);
    EXPECT_FLOAT_EQ(system->GetEmissionModule().rate.maxCurve.Evaluate(0.5f), 3.0f);

    EXPECT_EQ(Touch(wrapper, "rate(curve null)"), "1 0.00 0.00");
    EXPECT_FLOAT_EQ(system->GetEmissionModule().rate.maxCurve.Evaluate(0.5f), 3.0f) << "the native curve stays";

    EXPECT_EQ(Touch(wrapper, "rate(2,8)"), "3 2.00 8.00");
    EXPECT_EQ(Touch(wrapper, "rate=NaN"), "ArgumentException:Particle system settings take finite numbers");
    EXPECT_EQ(rate.scalar, 8.0f);
}

// Bursts, planes and sub-emitters: counts and indices bounded as the fields allow.
TEST_F(ParticleModuleScriptTest, BurstsPlanesAndSubEmittersStayInTheirSlots)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    ParticleSystem* child = MakeSystem("Splash");
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Touch(wrapper, "SetBursts(6,-1)"), "4:4 0.00/1/2 1.00/2/3 2.00/3/4 3.00/4/5");
    EXPECT_EQ(Touch(wrapper, "SetBursts(6,2)"), "2:2 0.00/1/2 1.00/2/3");
    EXPECT_EQ(Touch(wrapper, "SetBursts(null)"), "0");

    Transform* ground = MakeGameObject("Ground")->QueryTransform();
    EXPECT_EQ(Touch(wrapper, "SetPlane(9)", ground), "Ground");
    EXPECT_EQ(system->GetCollisionModule().planes[5].GetInstanceID(), ground->GetInstanceID());
    EXPECT_EQ(Touch(wrapper, "SetPlane(-3)", ground), "Ground");
    EXPECT_EQ(system->GetCollisionModule().planes[0].GetInstanceID(), ground->GetInstanceID());
    EXPECT_EQ(system->GetCollisionModule().planes[1].GetInstanceID(), 0);
    EXPECT_EQ(Touch(wrapper, "maxPlaneCount"), "6");

    system->GetState().modifiedSincePlay = false;
    EXPECT_EQ(Touch(wrapper, "birth1=", child), "Splash null");
    EXPECT_EQ(system->GetSubModule().subEmitterBirth1.GetInstanceID(), child->GetInstanceID());
    EXPECT_FALSE(system->GetState().modifiedSincePlay);
    EXPECT_EQ(Touch(wrapper, "SetBirth(2)", child), "IndexOutOfRangeException:Sub-emitter index 2 is neither 0 nor 1");
    EXPECT_EQ(system->GetSubModule().subEmitterBirth.GetInstanceID(), 0);
}

// On a destroyed system the module setters do nothing and the getters give zero values; planes and sub-emitters
// raise instead.
TEST_F(ParticleModuleScriptTest, ADestroyedSystemsModulesAreSilentExceptPlanesAndSubEmitters)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectWithChecks(system);
    ASSERT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);
    EXPECT_EQ(SetAndRead(wrapper, "emission", "enabled", 100), "False");
    EXPECT_EQ(SetAndRead(wrapper, "shape", "radius", 100), "0.00");
    EXPECT_EQ(SetAndRead(wrapper, "shape", "box", 100), "0.00,0.00,0.00");
    EXPECT_EQ(SetAndRead(wrapper, "shape", "mesh", INT_MIN), "null");
    EXPECT_EQ(SetAndRead(wrapper, "emission", "rate", 100), "0 0.00 0.00");
    EXPECT_EQ(Touch(wrapper, "SetBursts(6,-1)"), "0:0");
    for (const char* member : {"SetPlane(9)", "GetPlane(9)", "birth1=", "death0="})
        EXPECT_EQ(Touch(wrapper, member), "NullReferenceException:") << member;
}

// The system's other settings: start values, play-on-awake through the hierarchy, time, space, scaling and seed.
TEST_F(ParticleModuleScriptTest, SystemSettingsReadBackAndReachTheSystem)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem("Fountain");
    ParticleSystem* child = MakeSystem("Drops");
    child->GetGameObject().QueryTransform()->SetParent(system->GetGameObject().QueryTransform(), kParentKeepLocalPose);
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Touch(wrapper, "startDelay="), "1.25");
    EXPECT_EQ(Touch(wrapper, "startRotation="), "0.75");
    EXPECT_EQ(Touch(wrapper, "startRotation3D="), "0.50,1.00,1.50");
    EXPECT_EQ(system->GetInitialModule().startRotationX.scalar, 0.5f);
    EXPECT_EQ(Touch(wrapper, "startColor="), "0.50,1.00,0.00,0.00");
    EXPECT_EQ(system->GetInitialModule().startColor.maxColor, PackedColor32(128, 255, 0, 0));
    EXPECT_EQ(Touch(wrapper, "time="), "2.50");
    EXPECT_EQ(Touch(wrapper, "simulationSpace="), "World");
    EXPECT_FALSE(system->GetSettings().moveWithTransform);
    EXPECT_EQ(Touch(wrapper, "scalingMode="), "Shape");
    EXPECT_EQ(Touch(wrapper, "randomSeed="), "4000000000");
    EXPECT_EQ(system->GetRandomSeed(), 4000000000u);

    ASSERT_TRUE(child->GetPlayOnAwake());
    EXPECT_EQ(Touch(wrapper, "playOnAwake="), "False");
    EXPECT_FALSE(child->GetPlayOnAwake()) << "the setter reaches the hierarchy";

    // A curve's getter gives its scalar, its multiplier.
    MinMaxCurve& speed = system->GetInitialModule().startSpeed;
    speed.minMaxState = MinMaxCurveState::ScaledCurve;
    speed.scalar = 6.5f;
    speed.RebuildCubicForm();
    EXPECT_EQ(Touch(wrapper, "startSpeed"), "6.50");
}

// Renderer settings: modes keep their low 16 bits, the fudge reads back, a pivot must be finite, and clearing the
// first mesh empties its cache slot whatever the other slots hold.
TEST_F(ParticleModuleScriptTest, RendererSettingsAndItsFirstMesh)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    auto* renderer = Produce<ParticleSystemRenderer>();
    system->GetGameObject().AddComponentInternal(renderer);
    MonoObject* wrapper = ScriptingWrapperFor(renderer);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Draw(wrapper, "renderMode=65540"), "4");
    EXPECT_EQ(renderer->GetSettings().renderMode, ParticleRendererSettings::kMesh);
    EXPECT_EQ(Draw(wrapper, "sortMode=3"), "3");
    EXPECT_EQ(Draw(wrapper, "sortingFudge="), "-2.50");
    EXPECT_EQ(Draw(wrapper, "lengthScale="), "3.00");
    EXPECT_EQ(Draw(wrapper, "alignment="), "2");
    EXPECT_EQ(Draw(wrapper, "pivot="), "0.25,0.50,1.00");
    EXPECT_EQ(Draw(wrapper, "pivot=NaN"), "ArgumentException:Particle renderer settings take finite numbers");
    EXPECT_EQ(renderer->GetSettings().pivot.z, 1.0f);

    Mesh* mesh = Produce<Mesh>();
    mesh->SetName("Pebble");
    renderer->SetMeshReference(1, PPtr<Mesh>(mesh->GetInstanceID()));
    EXPECT_EQ(Draw(wrapper, "mesh=", mesh), "Pebble");
    EXPECT_EQ(renderer->GetCachedMesh(0).mesh, mesh);
    EXPECT_EQ(Draw(wrapper, "mesh="), "null");
    EXPECT_EQ(renderer->GetMeshReference(0).GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetCachedMesh(0).mesh, nullptr);
    EXPECT_EQ(renderer->GetMeshReference(1).GetInstanceID(), mesh->GetInstanceID());

    DestroyObjectWithChecks(renderer);
    EXPECT_EQ(Draw(wrapper, "mesh"), "NullReferenceException:");
}
