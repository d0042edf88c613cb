#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <cstring>
#include <utility>
#include <limits>

namespace {
using Physics2DSettingsTest = Physics2DTest;

TEST_F(Physics2DSettingsTest, ResetGivesTheDefaultsAndWritesTheTuning)
{
    Physics2DSettings& settings = LoadSettings();
    settings.SetGravity(Vector2f(1, 2));
    settings.SetVelocityIterations(20);
    settings.IgnoreLayerCollision(4, 5, true);
    settings.SetMaxRotationSpeed(45);
    settings.Reset();
    EXPECT_EQ(settings.GetGravity().x, 0.0f);
    EXPECT_EQ(settings.GetGravity().y, -9.81f);
    EXPECT_EQ(settings.GetVelocityIterations(), 8);
    EXPECT_EQ(settings.GetPositionIterations(), 3);
    ASSERT_EQ(settings.GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t row : settings.GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_TRUE(settings.GetQueriesHitTriggers());
    EXPECT_TRUE(settings.GetQueriesStartInColliders());
    EXPECT_FALSE(settings.GetChangeStopsCallbacks());
    const Physics2DRuntimeSettings& tuning = GetPhysics2DRuntimeSettings();
    EXPECT_EQ(tuning.maxRotation, 360.0f * 0.0174532924f);
    EXPECT_EQ(tuning.maxAngularCorrection, 8.0f * 0.0174532924f);
    EXPECT_EQ(tuning.polygonRadius, 0.01f);
}

TEST_F(Physics2DSettingsTest, TuningSettersClampAndWriteTheLibrarySettings)
{
    Physics2DSettings& settings = LoadSettings();
    const Physics2DRuntimeSettings& tuning = GetPhysics2DRuntimeSettings();

    settings.SetMaxRotationSpeed(90);
    EXPECT_EQ(tuning.maxRotation, 1.5707964f);
    EXPECT_EQ(tuning.maxRotationSquared, 2.4674013f);
    settings.SetMaxTranslationSpeed(3);
    EXPECT_EQ(tuning.maxTranslationSquared, 9.0f);
    settings.SetAngularSleepTolerance(180);
    EXPECT_EQ(tuning.angularSleepTolerance, 180.0f * 0.0174532924f);

    struct Case
    {
        void (Physics2DSettings::*set)(float);
        float (Physics2DSettings::*get)() const;
        float value, stored;
    };
    const Case cases[] = {
        {&Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 5, 1},
        {&Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 0, 0.0001f},
        {&Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 0.5f, 0.5f},
        {&Physics2DSettings::SetBaumgarteScale, &Physics2DSettings::GetBaumgarteScale, 2e6f, 1000000},
        {&Physics2DSettings::SetTimeToSleep, &Physics2DSettings::GetTimeToSleep, -3, 0.0001f},
        {&Physics2DSettings::SetVelocityThreshold, &Physics2DSettings::GetVelocityThreshold, kNaN, 0.0001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        (settings.*c.set)(c.value);
        EXPECT_EQ((settings.*c.get)(), c.stored);
    }

    // The skin radius reaches the polygons made after the change.
    settings.SetMinPenetrationForPenalty(5);
    EXPECT_EQ(tuning.polygonRadius, 1.0f);
    b2Fixture* box =
        Box2DBackend::CreateBoxFixture(*AddDynamicBox(Vector2f()), Vector2f(2, 2), Vector2f(), Physics2DShapeDesc());
    EXPECT_EQ(Box2DBackend::GetShapeRadius(*box), 1.0f);
    settings.SetMinPenetrationForPenalty(0);
    EXPECT_EQ(tuning.polygonRadius, 0.0001f);
}

// Below one is one; a count in the billions, which would stall every step, is the largest kept.
TEST_F(Physics2DSettingsTest, IterationsStayWithinOneAndTheLargestFromSettersAndStoredData)
{
    Physics2DSettings& settings = LoadSettings();
    for (const auto& [value, kept] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{-5, 1}, std::pair{12, 12},
                                      std::pair{2000000000, Physics2DSettings::kMaxIterations}}) {
        settings.SetVelocityIterations(value);
        settings.SetPositionIterations(value);
        EXPECT_EQ(settings.GetVelocityIterations(), kept) << value;
        EXPECT_EQ(settings.GetPositionIterations(), kept) << value;
    }

    // Stored velocity iterations of 0: the field follows gravity (2 floats) and the material reference (file ID
    // and path ID).
    settings.Reset();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(settings, bytes));
    const size_t offset = 2 * sizeof(float) + sizeof(int32_t) + sizeof(int64_t);
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data() + offset, sizeof(stored));
    ASSERT_EQ(stored, 8);
    stored = 0;
    std::memcpy(bytes.data() + offset, &stored, sizeof(stored));
    auto* loaded = Produce<Physics2DSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes));
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetVelocityIterations(), 1);

    stored = 2000000000;
    std::memcpy(bytes.data() + offset, &stored, sizeof(stored));
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes));
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetVelocityIterations(), Physics2DSettings::kMaxIterations);
}

TEST_F(Physics2DSettingsTest, LayerCollisionIsSymmetricAndOutOfRangeLayersChangeNothing)
{
    Physics2DSettings& settings = LoadSettings();
    settings.IgnoreLayerCollision(3, 8, true);
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(8, 3));
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 8));
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 9));
    EXPECT_EQ(settings.GetLayerCollisionMatrix()[3], ~(1u << 8));
    settings.IgnoreLayerCollision(8, 3, false);
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 8));

    settings.IgnoreLayerCollision(31, 31, true);
    const dynamic_array<uint32_t> before = settings.GetLayerCollisionMatrix();
    for (int bad : {32, -1}) {
        ReportCapture capture;
        settings.IgnoreLayerCollision(bad, 0, true);
        settings.IgnoreLayerCollision(0, bad, false);
        EXPECT_TRUE(capture.Contains("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31")) << bad;
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), settings.GetLayerCollisionMatrix().begin()));
    ReportCapture capture;
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(0, 40));
    EXPECT_TRUE(capture.Contains("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"));
}

TEST_F(Physics2DSettingsTest, StoredSettingsRoundTripAndOlderNamesLoadIntoTheCurrentFields)
{
    Physics2DSettings& source = LoadSettings();
    source.SetGravity(Vector2f(1.5f, -4));
    source.SetPositionIterations(7);
    source.SetMaxLinearCorrection(0.75f);
    source.SetQueriesHitTriggers(false);
    source.SetChangeStopsCallbacks(true);
    source.IgnoreLayerCollision(2, 30, true);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<Physics2DSettings>();
        ASSERT_TRUE(CopyThrough(mode, source, *copy));
        EXPECT_EQ(copy->GetGravity().x, 1.5f);
        EXPECT_EQ(copy->GetPositionIterations(), 7);
        EXPECT_EQ(copy->GetMaxLinearCorrection(), 0.75f);
        EXPECT_FALSE(copy->GetQueriesHitTriggers());
        EXPECT_TRUE(copy->GetChangeStopsCallbacks());
        EXPECT_TRUE(copy->GetIgnoreLayerCollision(30, 2));
    }

    // Version 1 named the query switches after ray casts; "m_DeleteStopsCallbacks" is the callback switch's old
    // name.
    const TypeTree tree = StoredTree("Physics2DSettings", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        Vector2f gravity;
        PPtr<PhysicsMaterial2D> material;
        int32_t iterations = 0;
        float value = 0;
        bool flag = false;
        b.Transfer(gravity, "m_Gravity");
        b.Transfer(material, "m_DefaultMaterial");
        b.Transfer(iterations, "m_VelocityIterations");
        b.Transfer(iterations, "m_PositionIterations");
        for (const char* name :
             {"m_VelocityThreshold", "m_MaxLinearCorrection", "m_MaxAngularCorrection", "m_MaxTranslationSpeed",
              "m_MaxRotationSpeed", "m_MinPenetrationForPenalty", "m_BaumgarteScale", "m_BaumgarteTimeOfImpactScale",
              "m_TimeToSleep", "m_LinearSleepTolerance", "m_AngularSleepTolerance"})
            b.Transfer(value, name);
        b.Transfer(flag, "m_RaycastsHitTriggers");
        b.Transfer(flag, "m_RaycastsStartInColliders");
        b.Transfer(flag, "m_DeleteStopsCallbacks");
        b.Align();
        dynamic_array<uint32_t> matrix;
        b.Transfer(matrix, "m_LayerCollisionMatrix");
    });
    auto* old = Produce<Physics2DSettings>();
    old->Reset();
    source.SetQueriesStartInColliders(false);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes));
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, tree, bytes));
    // The stored bytes hold false, false, true for the three switches; Reset left true, true, false.
    EXPECT_FALSE(old->GetQueriesHitTriggers());
    EXPECT_FALSE(old->GetQueriesStartInColliders());
    EXPECT_TRUE(old->GetChangeStopsCallbacks());
    EXPECT_EQ(old->GetPositionIterations(), 7);
}

TEST_F(Physics2DSettingsTest, StoredGravityAndMatrixAreMadeSafe)
{
    Physics2DSettings& source = LoadSettings();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(source, bytes));
    // NaN gravity; a matrix of `words` words (the last field).
    const float nan = kNaN;
    std::memcpy(bytes.data(), &nan, sizeof(nan));
    const size_t matrixStart = bytes.size() - 4 - 4 * 32;
    for (uint32_t words : {20u, 40u, 0u}) {
        SCOPED_TRACE(words);
        dynamic_array<uint8_t> stored;
        stored.assign(bytes.begin(), bytes.begin() + matrixStart);
        const uint8_t* count = reinterpret_cast<const uint8_t*>(&words);
        stored.insert(stored.end(), count, count + 4);
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t word = 0x100u + i;
            const uint8_t* w = reinterpret_cast<const uint8_t*>(&word);
            stored.insert(stored.end(), w, w + 4);
        }
        auto* loaded = Produce<Physics2DSettings>();
        ASSERT_TRUE(ReadObjectFromBuffer(*loaded, stored));
        EXPECT_EQ(loaded->GetGravity().x, 0.0f);
        EXPECT_EQ(loaded->GetGravity().y, -9.81f);
        const dynamic_array<uint32_t>& matrix = loaded->GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        for (uint32_t row = 0; row < 32; ++row)
            EXPECT_EQ(matrix[row], row < words ? 0x100u + row : 0xFFFFFFFFu) << row;
        EXPECT_FALSE(loaded->GetIgnoreLayerCollision(31, 0));
    }
}

TEST_F(Physics2DSettingsTest, NewGravityWakesTheBodiesItMoves)
{
    Physics2DSettings& settings = LoadSettings();
    b2Body* falling = AddDynamicBox(Vector2f(0, 0));
    b2Body* floating = AddDynamicBox(Vector2f(5, 0), 0.0f);
    Physics2DBodyDesc kinematic;
    kinematic.type = Physics2DBodyType::Kinematic;
    b2Body* moved = Box2DBackend::CreateBody(World(), kinematic);
    auto sleepAll = [&] {
        for (b2Body* body : {falling, floating, moved})
            Box2DBackend::SetAwake(*body, false);
    };

    sleepAll();
    settings.SetGravity(Vector2f(0, 0));
    EXPECT_FALSE(Box2DBackend::IsAwake(*falling));
    sleepAll();
    settings.SetGravity(Vector2f(0, -20));
    EXPECT_TRUE(Box2DBackend::IsAwake(*falling));
    EXPECT_FALSE(Box2DBackend::IsAwake(*floating));
    EXPECT_FALSE(Box2DBackend::IsAwake(*moved));
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -20.0f);

    // Refused: settings and world keep the last gravity.
    ReportCapture capture;
    settings.SetGravity(Vector2f(kNaN, 0));
    EXPECT_TRUE(capture.Contains("Invalid argument"));
    EXPECT_EQ(settings.GetGravity().y, -20.0f);
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -20.0f);
}

// Seeds of the 2D settings fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them. Each seed starts
// with the program's two-byte class choice (even: settings, odd: material).
TEST_F(Physics2DSettingsTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    auto save = [folder](const char* name, bool material, const dynamic_array<uint8_t>& bytes) {
        std::vector<uint8_t> seed = {0, static_cast<uint8_t>(material ? 1 : 0)};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, name, seed);
    };
    auto write = [](Object& object) {
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteObjectToBuffer(object, bytes));
        return bytes;
    };
    Physics2DSettings& settings = LoadSettings();
    save("settings-defaults", false, write(settings));
    save("settings-defaults-big", false, WriteSwapped(settings));
    settings.SetGravity(Vector2f(2, -30));
    settings.SetMaxRotationSpeed(90);
    settings.SetMinPenetrationForPenalty(0.5f);
    settings.IgnoreLayerCollision(3, 8, true);
    settings.SetQueriesHitTriggers(false);
    save("settings-tuned", false, write(settings));
    save("settings-tuned-big", false, WriteSwapped(settings));
    PhysicsMaterial2D& material = *PhysicsMaterial2D::CreateFromScript("Seed");
    material.SetFriction(2);
    material.SetBounciness(0.5f);
    save("material", true, write(material));
    save("material-big", true, WriteSwapped(material));
}
} // namespace
