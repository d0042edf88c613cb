#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace particlesystemtests {

// A system written in the older layout 1: the start delay a plain float, no scaling mode, and an InitialModule
// of its own older layout that still carries the inherited velocity.
class OlderParticleSystem : public ParticleSystem
{
public:
    static constexpr int kClassID = 320;
    OlderParticleSystem(int label, ObjectCreationMode mode) : ParticleSystem(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<OlderParticleSystem, ParticleSystem>("OlderParticleSystem", false); }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.SetVersion(1);
        ParticleSystemSettings& settings = GetSettings();
        transfer.Transfer(settings.lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(settings.speed, "speed");
        transfer.Transfer(settings.randomSeed, "randomSeed");
        transfer.Transfer(settings.looping, "looping");
        transfer.Transfer(settings.prewarm, "prewarm");
        transfer.Transfer(settings.playOnAwake, "playOnAwake");
        transfer.Transfer(settings.moveWithTransform, "moveWithTransform");
        ForEachModule([&](auto& module, const char* name) {
            if constexpr (std::is_same_v<std::decay_t<decltype(module)>, InitialModule>)
                transfer.Transfer(initial, name);
            else
                transfer.Transfer(module, name);
        });
    }

    float startDelay = 0.0f;
    OlderLayoutModule<InitialModule> initial;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(OlderParticleSystem)

enum class ReadMode
{
    kNative,
    kSwapped,
    kTypeTree,
};
constexpr ReadMode kReadModes[] = {ReadMode::kNative, ReadMode::kSwapped, ReadMode::kTypeTree};

class ParticleSystemTest : public StoredModuleTest
{
protected:
    void SetUp() override
    {
        RegisterParticlesClassCallbacks();
        Register<OlderParticleSystem>();
        StoredModuleTest::SetUp();
        ParticleSystemManager::Initialize();
    }

    void TearDown() override
    {
        StoredModuleTest::TearDown();
        ParticleSystemManager::Cleanup();
    }

    ParticleSystem* MakeSystem() { return Produce<ParticleSystem>(); }

    // A system on an active game object: woken by activation, so it plays at once.
    ParticleSystem& MakePlacedSystem(const char* name = "Spray")
    {
        GameObject& gameObject = MakePlacedGameObject(name, Vector3f(0, 0, 0), "ParticleSystem");
        ParticleSystem* system = FindComponentOf<ParticleSystem>(gameObject);
        EXPECT_NE(system, nullptr);
        return *system;
    }

    // The source written for the mode and read into a new system.
    ParticleSystem* WrittenAndRead(ParticleSystem& source, ReadMode mode)
    {
        const uint32_t flags = mode == ReadMode::kSwapped ? uint32_t(kSwapByteOrder) : 0u;
        TypeTree tree;
        GenerateTypeTree(source, tree);
        dynamic_array<uint8_t> written;
        EXPECT_TRUE(WriteObjectToBuffer(source, written, flags));
        ParticleSystem* read = MakeSystem();
        bool ok = false;
        switch (mode) {
        case ReadMode::kNative:
            ok = ReadObjectFromBuffer(*read, written);
            break;
        case ReadMode::kSwapped:
            ok = ReadSwappedObjectFromBuffer(*read, written);
            break;
        case ReadMode::kTypeTree:
            ok = ReadObjectWithTypeTree(*read, tree, written);
            break;
        }
        EXPECT_TRUE(ok);
        return read;
    }

    // Older data read through its own layout into a current system.
    ParticleSystem* ReadOlder(OlderParticleSystem& older)
    {
        TypeTree tree;
        GenerateTypeTree(older, tree);
        dynamic_array<uint8_t> written;
        EXPECT_TRUE(WriteObjectToBuffer(older, written));
        ParticleSystem* read = MakeSystem();
        EXPECT_TRUE(ReadObjectWithTypeTree(*read, tree, written));
        return read;
    }

    // Every setting and every module away from its defaults.
    static void FillEverything(ParticleSystem& system)
    {
        ParticleSystemSettings& settings = system.GetSettings();
        settings.lengthInSec = 2.5f;
        settings.startDelay.minMaxState = MinMaxCurveState::RandomBetweenScalars;
        settings.startDelay.scalar = 0.75f;
        settings.startDelay.RebuildCubicForm();
        settings.speed = 1.5f;
        settings.randomSeed = 1234;
        settings.looping = false;
        settings.prewarm = true;
        settings.playOnAwake = false;
        settings.moveWithTransform = false;
        settings.scalingMode = ParticleSystemSettings::kScalingHierarchy;
        // The InitialModule is always on; its other values change instead.
        system.ForEachModule([](ParticleModule& module, const char*) { module.enabled = !module.enabled; });
        system.GetInitialModule().maxNumParticles = 321;
        system.GetInitialModule().startSize.scalar = 0.15f;
        system.GetShapeModule().radius = 2.0f;
        system.GetEmissionModule().rate.scalar = 40.0f;
        system.GetEmissionModule().m_BurstCount = 2;
        system.GetSizeModule().curve.scalar = 3.0f;
        system.GetRotationModule().separateAxes = true;
        system.GetColorModule().gradient.maxColor = PackedColor32(1, 2, 3, 4);
        system.GetUVModule().tilesX = 4;
        system.GetVelocityModule().inWorldSpace = true;
        system.GetInheritVelocityModule().m_Mode = 1;
        system.GetForceModule().randomizePerFrame = true;
        system.GetExternalForcesModule().multiplier = 2.0f;
        system.GetClampVelocityModule().dampen = 0.5f;
        system.GetSizeBySpeedModule().range = Vector2f(1.0f, 2.0f);
        system.GetRotationBySpeedModule().curve.scalar = 2.0f;
        system.GetColorBySpeedModule().range = Vector2f(0.5f, 3.0f);
        system.GetCollisionModule().quality = 1;
    }
};

// ---- Loading ----

TEST_F(ParticleSystemTest, StoredLayoutIsTheSettingsThenTheSeventeenModulesInOrder)
{
    TypeTree tree;
    GenerateTypeTree(*MakeSystem(), tree);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ("ParticleSystem", root.Type());
    EXPECT_EQ(ParticleSystem::kLayoutVersion, root.Node().m_Version);
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject>",
        "lengthInSec float",
        "startDelay MinMaxCurve",
        "speed float",
        "randomSeed unsigned int",
        "looping bool",
        "prewarm bool",
        "playOnAwake bool",
        "moveWithTransform bool",
        "scalingMode int",
        "InitialModule InitialModule",
        "ShapeModule ShapeModule",
        "EmissionModule EmissionModule",
        "SizeModule SizeModule",
        "RotationModule RotationModule",
        "ColorModule ColorModule",
        "UVModule UVModule",
        "VelocityModule VelocityModule",
        "InheritVelocityModule InheritVelocityModule",
        "ForceModule ForceModule",
        "ExternalForcesModule ExternalForcesModule",
        "ClampVelocityModule ClampVelocityModule",
        "SizeBySpeedModule SizeBySpeedModule",
        "RotationBySpeedModule RotationBySpeedModule",
        "ColorBySpeedModule ColorBySpeedModule",
        "CollisionModule CollisionModule",
        "SubModule SubModule",
    };
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ(expected, fields);
}

TEST_F(ParticleSystemTest, WriteReadWriteIsByteIdenticalAndSwappedReadsEqualNativeOnes)
{
    ParticleSystem* source = MakeSystem();
    FillEverything(*source);
    const std::vector<uint8_t> native = Written(*source);
    ASSERT_NE(Written(*MakeSystem()), native) << "the values are all defaults";
    for (ReadMode mode : kReadModes) {
        ParticleSystem* read = WrittenAndRead(*source, mode);
        EXPECT_EQ(native, Written(*read)) << int(mode);
        EXPECT_EQ(Written(*source, kSwapByteOrder), Written(*read, kSwapByteOrder)) << int(mode);
        EXPECT_EQ(1234u, read->GetSettings().randomSeed);
        EXPECT_EQ(MinMaxCurveState::RandomBetweenScalars, read->GetSettings().startDelay.minMaxState);
        EXPECT_TRUE(read->GetCollisionModule().enabled);
        EXPECT_EQ(1, read->GetCollisionModule().quality);
        EXPECT_EQ(321, read->GetInitialModule().maxNumParticles);
    }
}

TEST_F(ParticleSystemTest, SettingsComeIntoRangeAfterEveryRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float length, delay, speed;
        float expectLength, expectDelay, expectSpeed;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.1f, 0.0f, 1.0f},
        {200000.0f, 0.0f, 1.0f, 100000.0f, 0.0f, 1.0f},
        {nan, 0.0f, 1.0f, 0.1f, 0.0f, 1.0f},
        {3.0f, -2.0f, -1.0f, 3.0f, 0.0f, 0.0f},
        {3.0f, nan, nan, 3.0f, 0.0f, 0.0f},
        {100000.0f, 2.0f, 0.5f, 100000.0f, 2.0f, 0.5f},
    };
    for (const Case& stored : cases) {
        for (ReadMode mode : kReadModes) {
            ParticleSystem* source = MakeSystem();
            source->GetSettings().lengthInSec = stored.length;
            source->GetSettings().startDelay.scalar = stored.delay;
            source->GetSettings().speed = stored.speed;
            ParticleSystem* read = WrittenAndRead(*source, mode);
            SCOPED_TRACE(testing::Message() << stored.length << " " << stored.delay << " " << int(mode));
            EXPECT_EQ(stored.expectLength, read->GetDuration());
            EXPECT_EQ(stored.expectDelay, read->GetSettings().startDelay.scalar);
            // The cubic form follows the clamped scalar.
            EXPECT_EQ(stored.expectDelay, read->GetSettings().startDelay.ValueAt(0.0f, 0.5f));
            EXPECT_EQ(stored.expectSpeed, read->GetPlaybackSpeed());
        }
    }
}

TEST_F(ParticleSystemTest, StoredStartSpeedKeysWithoutATimeGiveFiniteStartVelocities)
{
    // The start speed is a curve of three keys of value 2; the stored times of the marked ones become NaN.
    constexpr float kMarkedTimes[] = {0.3125f, 0.6875f};
    struct Case
    {
        const char* name;
        std::vector<float> times;
        int markedCount;
        float expectSpeed;
    };
    const Case cases[] = {{"the middle key", {0.0f, kMarkedTimes[0], 1.0f}, 1, 2.0f},
                          {"every key", {kMarkedTimes[0], kMarkedTimes[1]}, 2, 0.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        for (ReadMode mode : {ReadMode::kNative, ReadMode::kTypeTree}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << int(mode));
            ParticleSystem* source = MakeSystem();
            MinMaxCurve& speed = source->GetInitialModule().startSpeed;
            speed.minMaxState = MinMaxCurveState::ScaledCurve;
            speed.scalar = 1.0f;
            std::vector<Keyframe<float>> keys;
            for (float time : c.times)
                keys.emplace_back(time, 2.0f);
            speed.maxCurve.AssignKeys(keys.data(), keys.data() + keys.size());
            speed.RebuildCubicForm();
            TypeTree tree;
            GenerateTypeTree(*source, tree);
            dynamic_array<uint8_t> written;
            ASSERT_TRUE(WriteObjectToBuffer(*source, written));
            int marked = 0;
            for (float time : kMarkedTimes)
                for (size_t at = 0; at + sizeof(float) <= written.size(); at += sizeof(float))
                    if (std::memcmp(written.data() + at, &time, sizeof(float)) == 0) {
                        std::memcpy(written.data() + at, &nan, sizeof(float));
                        ++marked;
                    }
            ASSERT_EQ(c.markedCount, marked);

            ParticleSystem* read = MakeSystem();
            ASSERT_TRUE(mode == ReadMode::kNative ? ReadObjectFromBuffer(*read, written)
                                                  : ReadObjectWithTypeTree(*read, tree, written));
            // Straight along +z, so the speed is the velocity's length.
            read->GetShapeModule().enabled = false;
            read->Emit(4);
            const ParticleArrays& particles = *read->GetParticleArrays();
            ASSERT_EQ(4u, particles.GetParticleCount());
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(0.0f, Magnitude(particles.velocity[i] - Vector3f(0, 0, c.expectSpeed)), 1e-5f) << i;
                EXPECT_NEAR(0.0f, Magnitude(particles.position[i]), 1e-5f) << i;
            }
        }
    }
}

TEST_F(ParticleSystemTest, OlderLayoutFloatStartDelayAndShapeScaling)
{
    auto* older = Produce<OlderParticleSystem>();
    older->startDelay = 1.5f;
    ParticleSystem* read = ReadOlder(*older);
    const MinMaxCurve& delay = read->GetSettings().startDelay;
    EXPECT_EQ(MinMaxCurveState::ScalarValue, delay.minMaxState);
    EXPECT_EQ(1.5f, delay.scalar);
    EXPECT_EQ(1.5f, read->GetSettings().startDelay.ValueAt(0.0f, 0.3f));
    EXPECT_EQ(ParticleSystemSettings::kScalingShape, read->GetScalingMode());
    EXPECT_TRUE(read->GetState().scalingModeChanged);
    EXPECT_TRUE(read->GetState().modifiedSincePlay);

    // A negative older delay is clamped like a current one.
    older->startDelay = -1.0f;
    EXPECT_EQ(0.0f, ReadOlder(*older)->GetStartDelay());
}

TEST_F(ParticleSystemTest, OlderInheritVelocityEnablesTheInheritVelocityModule)
{
    auto* older = Produce<OlderParticleSystem>();
    older->initial.inheritVelocity = 0.3f;
    ParticleSystem* read = ReadOlder(*older);
    const InheritVelocityModule& module = read->GetInheritVelocityModule();
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(MinMaxCurveState::ScalarValue, module.m_Curve.minMaxState);
    EXPECT_EQ(0.3f, module.m_Curve.scalar);
    EXPECT_EQ(0.3f, const_cast<MinMaxCurve&>(module.m_Curve).ValueAt(0.5f, 0.5f));

    // None stored, or none above 0: the module keeps what it read.
    for (float stored : {0.0f, -0.5f}) {
        older->initial.inheritVelocity = stored;
        EXPECT_FALSE(ReadOlder(*older)->GetInheritVelocityModule().enabled) << stored;
    }
    // The value an older read left behind does not turn the module on when current data is read later.
    ParticleSystem* reused = ReadOlder(*Produce<OlderParticleSystem>());
    older->initial.inheritVelocity = 0.3f;
    TypeTree olderTree;
    GenerateTypeTree(*older, olderTree);
    dynamic_array<uint8_t> olderBytes;
    ASSERT_TRUE(WriteObjectToBuffer(*older, olderBytes));
    ASSERT_TRUE(ReadObjectWithTypeTree(*reused, olderTree, olderBytes));
    ASSERT_TRUE(reused->GetInheritVelocityModule().enabled);
    ParticleSystem* current = MakeSystem();
    TypeTree currentTree;
    GenerateTypeTree(*current, currentTree);
    dynamic_array<uint8_t> currentBytes;
    ASSERT_TRUE(WriteObjectToBuffer(*current, currentBytes));
    ASSERT_TRUE(ReadObjectWithTypeTree(*reused, currentTree, currentBytes));
    EXPECT_FALSE(reused->GetInheritVelocityModule().enabled);
}

TEST_F(ParticleSystemTest, ReadRecomputesProceduralCapableAndMarksModified)
{
    ParticleSystem* source = MakeSystem();
    source->GetCollisionModule().enabled = true;
    for (ReadMode mode : kReadModes) {
        ParticleSystem* read = WrittenAndRead(*source, mode);
        EXPECT_FALSE(read->GetState().proceduralCapable) << int(mode);
        EXPECT_TRUE(read->GetState().modifiedSincePlay) << int(mode);
        // The current layout stores the scaling mode, so a default read leaves it alone.
        EXPECT_FALSE(read->GetState().scalingModeChanged) << int(mode);
    }
    EXPECT_TRUE(WrittenAndRead(*MakeSystem(), ReadMode::kNative)->GetState().proceduralCapable);
}

// ---- State and control ----

TEST_F(ParticleSystemTest, PlayPauseResume)
{
    ParticleSystem& system = MakePlacedSystem();
    // Played on awake, from the stopped state.
    ASSERT_TRUE(system.IsPlaying());
    system.Stop();
    system.Clear();
    ASSERT_TRUE(system.IsStopped());
    ASSERT_FALSE(system.IsInManager());

    // Play from stopped: both flags stay set.
    system.Play();
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsStopped());
    EXPECT_TRUE(system.IsInManager());

    // Pause clears both and leaves the list.
    system.SetTime(0.7f);
    system.Pause();
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_FALSE(system.GetState().stopped);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsInManager());

    // Play resumes: time unchanged, and a further Play does not restart it.
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_EQ(0.7f, system.GetTime());
    system.Play();
    EXPECT_EQ(0.7f, system.GetTime());
}

TEST_F(ParticleSystemTest, PlayWhilePlayingSinceAStartFromStoppedRestarts)
{
    ParticleSystem& system = MakePlacedSystem();
    system.GetSettings().startDelay.scalar = 0.25f;
    system.GetSettings().startDelay.RebuildCubicForm();
    ASSERT_TRUE(system.GetState().stopped);
    system.SetTime(1.5f);
    system.GetState().loopCount = 3;
    system.GetState().emitRemainder = 0.4f;
    system.GetState().modifiedSincePlay = true;
    system.Play();
    EXPECT_EQ(0.0f, system.GetTime());
    EXPECT_EQ(0, system.GetState().loopCount);
    EXPECT_EQ(0.0f, system.GetState().emitRemainder);
    EXPECT_EQ(0.25f, system.GetState().delayRemaining);
    EXPECT_FALSE(system.GetState().modifiedSincePlay);
}

TEST_F(ParticleSystemTest, SubEmitterPlayOnlyStartsAStoppedSystem)
{
    ParticleSystem& system = MakePlacedSystem();
    system.Stop();
    system.Clear();
    system.GetState().isSubEmitter = true;
    system.SetTime(0.4f);
    system.Play();
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_TRUE(system.IsInManager());
    // No fresh start: time and the stop flags stay as they were.
    EXPECT_EQ(0.4f, system.GetTime());
    system.Stop();
    system.Play();
    EXPECT_TRUE(system.GetState().stopping);
}

TEST_F(ParticleSystemTest, StopKeepsPlayingUntilTheParticlesAreGone)
{
    ParticleSystem& system = MakePlacedSystem();
    system.Stop();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopping);
    EXPECT_TRUE(system.IsAlive());
    // Clear while stopping ends the play.
    system.Clear();
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsAlive());
}

TEST_F(ParticleSystemTest, AliveUnlessStoppedWithoutParticles)
{
    ParticleSystem& system = MakePlacedSystem();
    system.Pause();
    ASSERT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsAlive()) << "paused and empty";

    system.Stop();
    system.Clear();
    EXPECT_FALSE(system.IsAlive()) << "stopped and empty";
    ASSERT_TRUE(system.GetParticleArrays()->Resize(3));
    EXPECT_TRUE(system.IsAlive()) << "stopped with particles";
    EXPECT_EQ(3u, system.GetParticleCount());
    system.Clear();
    EXPECT_EQ(0u, system.GetParticleCount());
}

TEST_F(ParticleSystemTest, SettersMarkModifiedOnlyWhereClosedFormPlaybackDependsOnThem)
{
    struct Case
    {
        const char* name;
        void (*set)(ParticleSystem&);
        bool marks;
    };
    const Case cases[] = {
        {"startSize", [](ParticleSystem& s) { s.SetStartSize(2.0f); }, false},
        {"startRotation", [](ParticleSystem& s) { s.SetStartRotation(1.0f); }, false},
        {"startRotation3D", [](ParticleSystem& s) { s.SetStartRotation3D(Vector3f(1, 2, 3)); }, false},
        {"startDelay", [](ParticleSystem& s) { s.SetStartDelay(0.5f); }, false},
        {"startSpeed", [](ParticleSystem& s) { s.SetStartSpeed(3.0f); }, true},
        {"startLifetime", [](ParticleSystem& s) { s.SetStartLifetime(1.2f); }, true},
        {"emissionRate", [](ParticleSystem& s) { s.SetEmissionRate(40.0f); }, true},
        {"enableEmission", [](ParticleSystem& s) { s.SetEnableEmission(false); }, true},
        {"gravityModifier", [](ParticleSystem& s) { s.SetGravityModifier(1.0f); }, true},
    };
    ParticleSystem& system = MakePlacedSystem();
    for (const Case& setter : cases) {
        system.GetState().modifiedSincePlay = false;
        setter.set(system);
        EXPECT_EQ(setter.marks, system.GetState().modifiedSincePlay) << setter.name;
    }
    // The setters rebuild the cubic forms the simulation evaluates.
    EXPECT_EQ(3.0f, system.GetInitialModule().startSpeed.ValueAt(0.5f, 0.5f));
    EXPECT_EQ(Vector3f(1, 2, 3), system.GetStartRotation3D());
    EXPECT_EQ(0.5f, system.GetSettings().startDelay.ValueAt(0.0f, 0.0f));
}

TEST_F(ParticleSystemTest, InactiveObjectDoesNotPlayAndDeactivationStopsAndEmpties)
{
    ParticleSystem& system = MakePlacedSystem();
    ASSERT_TRUE(system.GetParticleArrays()->Resize(5));
    system.GetGameObject().SetActive(false);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_FALSE(system.IsInManager());

    system.Play();
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsInManager());

    // Without a game object, too.
    ParticleSystem* loose = MakeSystem();
    loose->Play();
    EXPECT_TRUE(loose->IsStopped());
}

TEST_F(ParticleSystemTest, PlayOnAwakeOffLeavesALoadedSystemStopped)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Quiet", "Transform", nullptr);
    ASSERT_NE(gameObject, nullptr);
    gameObject->SetActive(false);
    ParticleSystem* system = MakeSystem();
    system->GetSettings().playOnAwake = false;
    gameObject->AddComponentInternal(system);
    gameObject->SetActive(true);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsInManager());
}

TEST_F(ParticleSystemTest, AwakeSeedsTheInitialEmissionShapeAndCollisionGenerators)
{
    auto firstOutput = [](uint32_t seed) { return XorShiftRandom(seed).Next(); };
    ParticleSystem* seeded = MakeSystem();
    seeded->GetSettings().randomSeed = 1234;
    seeded->AwakeAfterLoad(kAwakeAfterReset);
    EXPECT_EQ(firstOutput(1234), seeded->GetInitialModule().random.Next());
    EXPECT_EQ(firstOutput(1234), seeded->GetEmissionModule().random.Next());
    EXPECT_EQ(firstOutput(1234), seeded->GetShapeModule().random.Next());
    EXPECT_EQ(firstOutput(1234), seeded->GetCollisionModule().random.Next());

    // Seed 0 takes four successive automatic seeds, in module order.
    ParticleSystem* automatic = MakeSystem();
    automatic->AwakeAfterLoad(kAwakeAfterReset);
    const uint32_t next = NextAutomaticRandomSeed();
    EXPECT_EQ(firstOutput(next - 4), automatic->GetInitialModule().random.Next());
    EXPECT_EQ(firstOutput(next - 3), automatic->GetEmissionModule().random.Next());
    EXPECT_EQ(firstOutput(next - 2), automatic->GetShapeModule().random.Next());
    EXPECT_EQ(firstOutput(next - 1), automatic->GetCollisionModule().random.Next());
}

TEST_F(ParticleSystemTest, ActiveListKeepsPositionsWhenSystemsLeave)
{
    ParticleSystem& a = MakePlacedSystem("A");
    ParticleSystem& b = MakePlacedSystem("B");
    ParticleSystem& c = MakePlacedSystem("C");
    const auto& list = GetParticleSystemManager()->GetActiveSystems();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(0, a.managerIndex);
    EXPECT_EQ(2, c.managerIndex);

    a.Pause();
    EXPECT_EQ(-1, a.managerIndex);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&c, list[0]);
    EXPECT_EQ(0, c.managerIndex);
    EXPECT_EQ(1, b.managerIndex);

    // A destroyed system leaves the list.
    DestroyGameObjectHierarchy(c.GetGameObject());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&b, list[0]);
    EXPECT_EQ(0, b.managerIndex);
}

TEST_F(ParticleSystemTest, ReservationOnJoiningTheListIsBoundedByTheMaximumCount)
{
    ParticleSystem& system = MakePlacedSystem();
    system.Pause();
    system.GetInitialModule().startLifetime.scalar = 2.0f;
    system.GetInitialModule().startLifetime.RebuildCubicForm();
    system.GetEmissionModule().rate.scalar = 10.0f;
    system.GetEmissionModule().rate.RebuildCubicForm();
    EXPECT_EQ(20u, system.EstimateMaxParticles());
    // Two bursts within one lifetime of each other add up; a third later one stands alone.
    EmissionModule& emission = system.GetEmissionModule();
    emission.m_BurstCount = 3;
    emission.time[0] = 0.0f, emission.cntmax[0] = 5;
    emission.time[1] = 1.0f, emission.cntmax[1] = 7;
    emission.time[2] = 9.0f, emission.cntmax[2] = 100;
    EXPECT_EQ(120u, system.EstimateMaxParticles());
    emission.cntmax[2] = 1;
    EXPECT_EQ(32u, system.EstimateMaxParticles());

    // Huge stored values saturate instead of overflowing.
    system.GetEmissionModule().rate.scalar = 3.0e38f;
    system.GetEmissionModule().rate.RebuildCubicForm();
    // The rate part stops at the reservation cap; the bursts within one lifetime (5 and 7) still add.
    EXPECT_EQ(system.EstimateMaxParticles(), ParticleSystem::kMaxReservedParticles + 12u);
    system.GetInitialModule().maxNumParticles = 64;
    system.Play();
    EXPECT_GE(system.GetParticleArrays()->position.capacity(), 64u);
    EXPECT_LT(system.GetParticleArrays()->position.capacity(), size_t(ParticleSystem::kMaxReservedParticles));
}

TEST_F(ParticleSystemTest, PlayOnAwakeSetterReachesTheWholeChainOfSystems)
{
    ParticleSystem& top = MakePlacedSystem("Top");
    ParticleSystem& middle = MakePlacedSystem("Middle");
    GameObject& plain = MakePlacedGameObject("Plain", Vector3f(0, 0, 0));
    ParticleSystem& belowPlain = MakePlacedSystem("BelowPlain");
    ParticleSystem& sibling = MakePlacedSystem("Sibling");
    ASSERT_TRUE(middle.GetGameObject().QueryTransform()->SetParent(top.GetGameObject().QueryTransform()));
    ASSERT_TRUE(plain.QueryTransform()->SetParent(middle.GetGameObject().QueryTransform()));
    ASSERT_TRUE(belowPlain.GetGameObject().QueryTransform()->SetParent(plain.QueryTransform()));
    ASSERT_TRUE(sibling.GetGameObject().QueryTransform()->SetParent(middle.GetGameObject().QueryTransform()));

    sibling.SetPlayOnAwake(false);
    EXPECT_FALSE(top.GetPlayOnAwake());
    EXPECT_FALSE(middle.GetPlayOnAwake());
    EXPECT_FALSE(sibling.GetPlayOnAwake());
    // The walk does not pass through a child without a system.
    EXPECT_TRUE(belowPlain.GetPlayOnAwake());

    // A system moved into the chain takes the chain's setting, and passes it to the systems below it; a change
    // passed down from an ancestor does not count as its own move. (This fixture has no message handler: the
    // transform's message is handed over directly.)
    ParticleSystem& newcomer = MakePlacedSystem("Newcomer");
    ParticleSystem& newcomerChild = MakePlacedSystem("NewcomerChild");
    ASSERT_TRUE(newcomerChild.GetGameObject().QueryTransform()->SetParent(newcomer.GetGameObject().QueryTransform()));
    ASSERT_TRUE(newcomer.GetGameObject().QueryTransform()->SetParent(sibling.GetGameObject().QueryTransform()));
    ASSERT_TRUE(newcomer.GetPlayOnAwake());
    newcomer.OnTransformChanged(kParentChanged | kInheritedChange);
    EXPECT_TRUE(newcomer.GetPlayOnAwake());
    newcomer.OnTransformChanged(kParentChanged);
    EXPECT_FALSE(newcomer.GetPlayOnAwake());
    EXPECT_FALSE(newcomerChild.GetPlayOnAwake());
}

TEST_F(ParticleSystemTest, ResetBringsSettingsAndModulesBackToDefaultsInPlace)
{
    ParticleSystem* system = MakeSystem();
    const std::vector<uint8_t> defaults = Written(*system);
    InitialModule* initial = &system->GetInitialModule();
    FillEverything(*system);
    ASSERT_NE(defaults, Written(*system));
    system->ResetWithScript();
    EXPECT_EQ(defaults, Written(*system));
    // The render modules stay the objects the particle block owns.
    EXPECT_EQ(initial, &system->GetInitialModule());
    EXPECT_EQ(initial, system->GetParticleArrays()->renderModules.Get<InitialModule>(ParticleRenderModules::kInitialModule));
}

// ---- Destruction ----

TEST_F(ParticleSystemTest, RenderModulesOutliveTheSystemWhileTheParticlesAreHeld)
{
    ParticleSystem* system = MakeSystem();
    system->GetInitialModule().maxNumParticles = 77;
    ParticleArrays* particles = system->GetParticleArrays();
    particles->Retain();
    DestroyObjectWithChecks(system);
    ASSERT_EQ(1, particles->GetReferenceCount());
    auto* initial = particles->renderModules.Get<InitialModule>(ParticleRenderModules::kInitialModule);
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(77, initial->maxNumParticles);
    EXPECT_NE(particles->renderModules.Find(ParticleRenderModules::kUVModule), nullptr);
    EXPECT_TRUE(particles->Release());
}

// The seeds of fuzz/corpus/ParticleSystemFuzz: defaults, every setting changed, and values outside their ranges.
TEST_F(ParticleSystemTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    ParticleSystem* every = MakeSystem();
    FillEverything(*every);
    ParticleSystem* outOfRange = MakeSystem();
    outOfRange->GetSettings().lengthInSec = 0.0f;
    outOfRange->GetSettings().startDelay.scalar = -3.0f;
    outOfRange->GetSettings().speed = -1.0f;
    outOfRange->GetEmissionModule().m_BurstCount = 200;
    outOfRange->GetEmissionModule().rate.scalar = 3.0e38f;
    outOfRange->GetInitialModule().startLifetime.scalar = 3.0e38f;
    outOfRange->GetInitialModule().maxNumParticles = 0x7FFFFFFF;
    outOfRange->GetUVModule().tilesX = 0;
    for (auto [name, system] : {std::pair{"defaults", MakeSystem()}, std::pair{"every_setting", every},
                                std::pair{"out_of_range", outOfRange}}) {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*system, buffer));
        WriteFuzzSeed(folder, name, buffer);
    }
}

} // namespace particlesystemtests
