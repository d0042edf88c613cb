#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Scripting/MinMaxGradientScripting.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Particles/Tests/Support/ParticleScriptFixture.h"

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

// Scripts start, stop and query an effect through the managed ParticleSystem; a system that is gone (or was never
// bound) raises NullReferenceException before anything happens.
namespace {
class ParticleSystemScriptBindingTest : public ParticleScriptTest
{
protected:
    ManagedCall Prepare(const char* method) { return PrepareIn("ParticleCalls", method); }

    std::string Touch(MonoObject* wrapper, const char* member)
    {
        ManagedCall call = Prepare("Touch");
        call.AddObject(wrapper);
        call.AddString(member);
        return Text(call.Invoke(nullptr));
    }
};

const char* const kEveryMember[] = {
    "isPlaying",      "isStopped",    "isPaused",       "particleCount",  "time",
    "duration",       "loop",         "loop=",          "Play",           "Pause",
    "Stop",           "Clear",        "IsAlive",        "playbackSpeed=", "enableEmission=",
    "emissionRate=",  "startSpeed=",  "startLifetime=", "startSize=",     "gravityModifier=",
    "maxParticles=",  "Settings",     "Emit(0)",        "Emit(10)",       "GetParticles(4)",
    "CurrentSize",    "CurrentColor", "Simulate(1)",    "Emit(spent)",    "Emit(params, 3)",
    "SetParticles(3)"};
} // namespace

TEST_F(ParticleSystemScriptBindingTest, UnboundOrDestroyedSystemRaisesNullReferenceBeforeAnyEffect)
{
    START_PARTICLE_SCRIPTS();
    MonoObject* unbound = Prepare("Unbound").Invoke(nullptr);
    ASSERT_NE(unbound, nullptr);
    ParticleSystem* system = MakeSystem();
    MonoObject* destroyed = ScriptingWrapperFor(system);
    ASSERT_NE(destroyed, nullptr);
    EXPECT_EQ(Touch(destroyed, "particleCount"), "0");
    DestroyObjectWithChecks(system);
    ASSERT_EQ(ScriptingObjectGetCachedPtr(destroyed), nullptr);

    for (MonoObject* wrapper : {unbound, destroyed})
        for (const char* member : kEveryMember)
            EXPECT_EQ(Touch(wrapper, member), "NullReferenceException:") << member;
}

// The calls reach the component: its defaults, then play, pause, stop and the loop flag as scripts see them.
TEST_F(ParticleSystemScriptBindingTest, ScriptsSeeTheSystemsStateAndSettings)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Touch(wrapper, "duration"), "5.00");
    EXPECT_EQ(Touch(wrapper, "loop"), "True");
    // Added to an active game object, the system played on awake.
    EXPECT_EQ(Touch(wrapper, "isPlaying"), "True");
    EXPECT_EQ(Touch(wrapper, "isStopped"), "False");
    // A paused system is alive even without particles.
    EXPECT_EQ(Touch(wrapper, "Pause"), "paused alive");
    EXPECT_EQ(Touch(wrapper, "Clear"), "paused alive");
    EXPECT_EQ(Touch(wrapper, "Play"), "playing alive");
    EXPECT_EQ(Touch(wrapper, "time"), "0.00");
    EXPECT_EQ(Touch(wrapper, "particleCount"), "0");
    EXPECT_EQ(Touch(wrapper, "loop="), "False");
    EXPECT_FALSE(system->GetLoop());
}

// With children the calls walk the whole hierarchy below the system, through a game object without a system.
TEST_F(ParticleSystemScriptBindingTest, WithChildrenReachesASystemBelowAnObjectWithoutOne)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* parent = MakeSystem("Fountain");
    GameObject* child = MakeGameObject("Basin");
    ParticleSystem* grandchild = MakeSystem("Drops");
    child->QueryTransform()->SetParent(parent->GetGameObject().QueryTransform(), kParentKeepLocalPose);
    grandchild->GetGameObject().QueryTransform()->SetParent(child->QueryTransform(), kParentKeepLocalPose);
    // Both played on awake; a stopped system without particles is dead.
    for (ParticleSystem* system : {parent, grandchild}) {
        system->Stop();
        system->Clear();
        ASSERT_FALSE(system->IsAlive());
    }
    MonoObject* wrapper = ScriptingWrapperFor(parent);
    ASSERT_NE(wrapper, nullptr);

    EXPECT_EQ(Touch(wrapper, "Play"), "playing alive");
    EXPECT_FALSE(grandchild->IsPlaying()) << "played without children";
    EXPECT_EQ(Touch(wrapper, "Play(true)"), "playing alive");
    EXPECT_TRUE(grandchild->IsPlaying());

    // The parent dead, the grandchild alone alive.
    parent->Stop();
    parent->Clear();
    EXPECT_EQ(Touch(wrapper, "IsAlive"), "False");
    EXPECT_EQ(Touch(wrapper, "IsAlive(true)"), "True");

    EXPECT_EQ(Touch(wrapper, "Stop(true)"), "stopped alive");
    EXPECT_TRUE(grandchild->GetState().stopping);
    // Cleared once stopping, a system ends; cleared while playing it would play on.
    grandchild->Clear();
    EXPECT_TRUE(grandchild->IsStopped());
    EXPECT_EQ(Touch(wrapper, "IsAlive(true)"), "False");
}

// Each setter's value reads back through its getter and reaches the native system; a negative particle limit is
// stored as given.
TEST_F(ParticleSystemScriptBindingTest, SettingsReadBackWhatScriptsWrote)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const std::string defaults = Touch(wrapper, "Settings");
    for (const char* setter : {"playbackSpeed=", "enableEmission=", "emissionRate=", "startSpeed=", "startLifetime=",
                               "startSize=", "gravityModifier=", "maxParticles="})
        Touch(wrapper, setter);
    const std::string tuned = Touch(wrapper, "Settings");
    EXPECT_NE(tuned, defaults);
    EXPECT_EQ(tuned, "1.50 False 12.50 3.25 2.75 0.40 -0.50 -5");
    EXPECT_FLOAT_EQ(system->GetPlaybackSpeed(), 1.5f);
    EXPECT_FALSE(system->GetEnableEmission());
    EXPECT_FLOAT_EQ(system->GetEmissionRate(), 12.5f);
    EXPECT_FLOAT_EQ(system->GetStartSpeed(), 3.25f);
    EXPECT_FLOAT_EQ(system->GetStartLifetime(), 2.75f);
    EXPECT_FLOAT_EQ(system->GetStartSize(), 0.4f);
    EXPECT_FLOAT_EQ(system->GetGravityModifier(), -0.5f);
    EXPECT_EQ(system->GetMaxParticles(), -5);
}

// A number that is not finite would stall or poison the simulation: refused, the setting stays.
TEST_F(ParticleSystemScriptBindingTest, SettingsRefuseNumbersThatAreNotFinite)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const std::string before = Touch(wrapper, "Settings");
    for (const char* setter : {"playbackSpeed=NaN", "emissionRate=Infinity", "startLifetime=-Infinity"})
        EXPECT_EQ(Touch(wrapper, setter), "ArgumentException:Particle system settings take finite numbers") << setter;
    EXPECT_EQ(Touch(wrapper, "Settings"), before);
}

// Values closed-form playback depends on mark the system modified; size, playback speed and the limit do not.
TEST_F(ParticleSystemScriptBindingTest, OnlySettingsThatChangeTheSimulationMarkTheSystemModified)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const struct
    {
        const char* setter;
        bool marks;
    } cases[] = {{"emissionRate=", true},   {"enableEmission=", true},  {"startSpeed=", true},
                 {"startLifetime=", true},  {"gravityModifier=", true}, {"startSize=", false},
                 {"playbackSpeed=", false}, {"maxParticles=", false}};
    for (const auto& row : cases) {
        system->GetState().modifiedSincePlay = false;
        Touch(wrapper, row.setter);
        EXPECT_EQ(system->GetState().modifiedSincePlay, row.marks) << row.setter;
    }
}

// A count of 0 or less emits nothing and leaves a stopped system stopped, out of the active list.
TEST_F(ParticleSystemScriptBindingTest, EmitOfNoParticlesChangesNothing)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    system->Stop();
    system->Clear();
    ASSERT_TRUE(system->IsStopped());
    ASSERT_FALSE(system->IsInManager());
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    const ParticleRuntimeState& state = system->GetState();
    const auto flags = [&] {
        return std::make_tuple(state.playing, state.stopped, state.stopping, state.stopTime, state.modifiedSincePlay,
                               system->IsInManager());
    };
    const auto before = flags();
    for (const char* emit : {"Emit(0)", "Emit(-3)"}) {
        EXPECT_EQ(Touch(wrapper, emit), "0") << emit;
        EXPECT_EQ(system->GetParticleCount(), 0u) << emit;
        EXPECT_TRUE(flags() == before) << emit;
    }
}

// Emit appends exactly the count: under the largest limit nothing overflows, and a limit below 0 lets none in.
TEST_F(ParticleSystemScriptBindingTest, EmitAppendsTheCountWithinTheLimit)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(system->GetParticleCount(), 0u);
    EXPECT_EQ(Touch(wrapper, "Emit(10)"), "10");
    system->SetMaxParticles(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Touch(wrapper, "Emit(100)"), "110");
    EXPECT_EQ(system->GetParticleCount(), 110u);

    system->Clear();
    EXPECT_EQ(Touch(wrapper, "maxParticles="), "-5");
    EXPECT_EQ(Touch(wrapper, "Emit(10)"), "0");
}

// Records are filled in place: as many as the system has or the array holds, the rest left as they were.
TEST_F(ParticleSystemScriptBindingTest, GetParticlesFillsAsManyRecordsAsFit)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    system->SetStartSize(0.25f);
    system->SetStartLifetime(3.0f);
    EXPECT_EQ(Touch(wrapper, "Emit(10)"), "10");
    std::string four = "4";
    for (int i = 0; i < 4; ++i)
        four += " 0.25/3.00";
    EXPECT_EQ(Touch(wrapper, "GetParticles(4)"), four);
    std::string twenty = "10";
    for (int i = 0; i < 20; ++i)
        twenty += i < 10 ? " 0.25/3.00" : " -1.00/0.00";
    EXPECT_EQ(Touch(wrapper, "GetParticles(20)"), twenty);
    EXPECT_EQ(Touch(wrapper, "GetParticles(null)"), "0");
    // Reading gave both blocks every channel a record has.
    EXPECT_TRUE(system->GetIncomingParticles().HasAxisOfRotation());
    EXPECT_EQ(system->GetIncomingParticles().GetEmitAccumulatorCount(), 2);
}

// Emitting into a playing system leaves it playing, its own emission running; a paused or stopped system plays the
// new particles out as a stopping one.
TEST_F(ParticleSystemScriptBindingTest, EmitKeepsAPlayingSystemEmittingAndPlaysOutAnother)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* playing = MakeSystem("Playing");
    ParticleSystem* paused = MakeSystem("Paused");
    paused->Pause();
    ParticleSystem* stopped = MakeSystem("Stopped");
    stopped->Stop();
    stopped->Clear();
    ASSERT_TRUE(playing->IsPlaying());
    ASSERT_TRUE(paused->IsPaused());
    ASSERT_TRUE(stopped->IsStopped());
    const struct
    {
        ParticleSystem* system;
        bool stopping;
    } cases[] = {{playing, false}, {paused, true}, {stopped, true}};
    for (const auto& row : cases) {
        const std::string name = row.system->GetGameObject().GetName();
        MonoObject* wrapper = ScriptingWrapperFor(row.system);
        ASSERT_NE(wrapper, nullptr) << name;
        EXPECT_EQ(Touch(wrapper, "Emit(10)"), "10") << name;
        EXPECT_TRUE(row.system->IsPlaying()) << name;
        EXPECT_EQ(row.system->GetState().stopping, row.stopping) << name;
        EXPECT_TRUE(row.system->IsInManager()) << name;
    }
}

// A script's particle record is drawn with the system's size and colour modules: the record's own values without
// them, times a falling size curve (0.75 at half its life) and a constant colour with them.
TEST_F(ParticleSystemScriptBindingTest, AParticlesCurrentSizeAndColourTakeTheSystemsModules)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    EXPECT_EQ(Touch(wrapper, "CurrentSize"), "2.00");
    EXPECT_EQ(Touch(wrapper, "CurrentColor"), "200,100,50,255");
    SizeModule& size = system->GetSizeModule();
    size.enabled = true;
    const Keyframe<float> keys[] = {Keyframe<float>(0.0f, 1.0f), Keyframe<float>(1.0f, 0.5f)};
    size.curve.maxCurve.AssignKeys(keys, keys + 2);
    size.curve.maxCurve.InvalidateCache();
    size.curve.minMaxState = MinMaxCurveState::ScaledCurve;
    size.curve.RebuildCubicForm();
    ColorModule& color = system->GetColorModule();
    color.enabled = true;
    color.gradient.maxColor = PackedColor32(128, 64, 0, 255);
    EXPECT_EQ(Touch(wrapper, "CurrentSize"), "1.50");
    EXPECT_EQ(Touch(wrapper, "CurrentColor"), "100,25,0,255");
}

// A gradient state written from script copies the native gradient behind the script's object; the min one only in
// the random state.
TEST_F(ParticleSystemScriptBindingTest, AScriptGradientIsCopiedIntoTheModulesGradient)
{
    START_PARTICLE_SCRIPTS();
    MonoObject* red = Prepare("RedGradient").Invoke(nullptr);
    ASSERT_NE(red, nullptr);
    for (int mode : {1, 3}) {
        MinMaxGradient gradient;
        MinMaxGradientScriptForm script;
        script.mode = mode;
        script.minGradient = script.maxGradient = red;
        MinMaxGradientFromScript(script, gradient);
        EXPECT_EQ(PackedColor32(255, 0, 0, 255), gradient.maxGradient.Evaluate(0.5f)) << mode;
        EXPECT_EQ(mode == 3 ? PackedColor32(255, 0, 0, 255) : PackedColor32(255, 255, 255, 255),
                  gradient.minGradient.Evaluate(0.5f))
            << mode;
    }
}

// Scripts simulate, emit records and parameters, and overwrite the particles; sizes outside the array take it all.
TEST_F(ParticleSystemScriptBindingTest, ScriptsSimulateEmitAndSetParticles)
{
    START_PARTICLE_SCRIPTS();
    ParticleSystem* system = MakeSystem();
    MonoObject* wrapper = ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    system->SetEnableEmission(false);
    EXPECT_EQ(Touch(wrapper, "Simulate(1)"), "paused alive 1.00");
    EXPECT_EQ(Touch(wrapper, "Emit(spent)"), "0");
    EXPECT_EQ(Touch(wrapper, "Emit(particle)"), "1 2.00/1.00");
    system->SetStartLifetime(4.0f);
    EXPECT_EQ(Touch(wrapper, "Emit(params, 3)"),
              "4 0.00,0.00,0.00/2.00 1.00,2.00,3.00/0.75 1.00,2.00,3.00/0.75 1.00,2.00,3.00/0.75");
    EXPECT_EQ(Touch(wrapper, "SetParticles(-1)"), "5 2.00/1.00 2.00/1.00 2.00/1.00 2.00/1.00 2.00/1.00");
    EXPECT_EQ(Touch(wrapper, "SetParticles(3)"), "3");
    EXPECT_EQ(Touch(wrapper, "SetParticles(9)"), "2");
    EXPECT_EQ(Touch(wrapper, "SetParticles(null)"), "0");
}
