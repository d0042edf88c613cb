#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
// The stored manager with its matrix cut or grown to `words` words (the matrix is the last field).
dynamic_array<uint8_t> StoredWithMatrixWords(PhysicsManager& source, uint32_t words)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToBuffer(source, bytes));
    const size_t matrixStart = bytes.size() - 4 - 4 * PhysicsManager::kLayerCount;
    bytes.resize_uninitialized(matrixStart);
    const uint8_t* count = reinterpret_cast<const uint8_t*>(&words);
    bytes.insert(bytes.end(), count, count + 4);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t word = 0x1000 + i;
        const uint8_t* w = reinterpret_cast<const uint8_t*>(&word);
        bytes.insert(bytes.end(), w, w + 4);
    }
    return bytes;
}
} // namespace

using PhysicsManagerTest = PhysicsTest;

TEST_F(PhysicsManagerTest, StartUpMakesTheKitAndSceneAndShutdownLeavesNothingAlive)
{
    StartPhysics();
    const std::vector<std::string> expected = {
        "PxCreateFoundation 0x3030100",
        "PxFoundation::setErrorLevel 0xffffff7d",
        "PxCreatePhysics 0x3030100 1 1000 10",
        "PxInitExtensions",
        "PxCreateCooking 0x3030100",
        "PxInitVehicleSDK",
        "PxPhysics::createScene flags=4",
        "PxScene::setGravity 0 -9.81 0",
        "PxPhysics::createMaterial 1 1 0.01",
    };
    const std::vector<std::string>& log = GetPhysicsKitCallLog();
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
    ASSERT_NE(GetDynamicsScene(), nullptr);
    EXPECT_NE(GetCooking(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->getFlags(), PxU32(PxSceneFlag::eENABLE_CCD));
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    EXPECT_TRUE(hooks.PhysicsFixedUpdate && hooks.PhysicsFirstFixedUpdate && hooks.PhysicsPostFixedUpdate &&
                hooks.PhysicsPreRender && hooks.PhysicsTimeStoppedUpdate);

    PxMaterial* material = GetKitDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getStaticFriction(), 1.0f);
    LoadManager();
    EXPECT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_EQ(material->getStaticFriction(), 0.6f);
    EXPECT_EQ(material->getRestitution(), 0.0f);

    AddBox(PxVec3(0, 1, 0));
    StopPhysics();
    EXPECT_EQ(ReportLivePhysicsKitObjects(), std::vector<std::string>());
    EXPECT_EQ(GetDynamicsSDK(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().PhysicsFixedUpdate, nullptr);
}

TEST_F(PhysicsManagerTest, StartUpFailures)
{
    // No foundation: one report, no scene, a step does nothing.
    FailPhysicsKitCall("PxCreateFoundation");
    {
        ReportCapture capture;
        StartPhysics();
    }
    EXPECT_EQ(CountReports("Couldn't load physics"), 1u);
    EXPECT_EQ(GetDynamicsScene(), nullptr);
    EXPECT_EQ(CountPhysicsKitCalls("PxCreatePhysics"), 0u);
    LoadManager().Step(0.02f);
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::simulate"), 0u);
    StopPhysics();

    // No physics object: the same report.
    g_Reports.clear();
    FailPhysicsKitCall("PxCreatePhysics");
    {
        ReportCapture capture;
        StartPhysics();
    }
    EXPECT_EQ(CountReports("Couldn't load physics"), 1u);
    EXPECT_EQ(GetDynamicsScene(), nullptr);
    StopPhysics();
    EXPECT_EQ(ReportLivePhysicsKitObjects(), std::vector<std::string>());

    // Extensions: reported, and start-up goes on.
    g_Reports.clear();
    FailPhysicsKitCall("PxInitExtensions");
    {
        ReportCapture capture;
        StartPhysics();
    }
    EXPECT_EQ(CountReports("PxInitExtensions failed!"), 1u);
    EXPECT_NE(GetDynamicsScene(), nullptr);
    StopPhysics();
    EXPECT_EQ(CountPhysicsKitCalls("PxCloseExtensions"), 0u);
}

// Other modules (particles) read the scene gravity through the module's table.
TEST_F(PhysicsManagerTest, TheModuleInterfaceAnswersTheManagersGravity)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    manager.SetGravity(Vector3f(1, -2, 3));
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Get().initialize.Invoke();
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetGravity(), Vector3f(1, -2, 3));
    ModuleCallbacks::Get().cleanup.Invoke();
    EXPECT_EQ(GetPhysicsModuleInterface(), nullptr);
}

TEST_F(PhysicsManagerTest, SettingsRoundTripInEveryReadMode)
{
    StartPhysics();
    PhysicsManager& loaded = LoadManager();
    PhysicsManager* source = Produce<PhysicsManager>();
    source->SetGravity(Vector3f(1, 2, 3));
    source->SetBounceThreshold(4.0f);
    source->SetSleepThreshold(0.25f);
    source->SetDefaultContactOffset(0.05f);
    source->SetSolverIterationCount(17);
    source->SetQueriesHitTriggers(false);
    source->IgnoreLayerCollision(2, 30, true);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        ASSERT_TRUE(CopyThrough(mode, *source, loaded));
        EXPECT_EQ(loaded.GetGravity().z, 3.0f);
        EXPECT_EQ(loaded.GetBounceThreshold(), 4.0f);
        EXPECT_EQ(loaded.GetSleepThreshold(), 0.25f);
        EXPECT_EQ(loaded.GetDefaultContactOffset(), 0.05f);
        EXPECT_EQ(loaded.GetSolverIterationCount(), 17);
        EXPECT_FALSE(loaded.GetQueriesHitTriggers());
        EXPECT_TRUE(loaded.GetIgnoreLayerCollision(30, 2));
        loaded.IgnoreLayerCollision(2, 30, false);
        loaded.SetQueriesHitTriggers(true);
    }
    TypeTree tree;
    GenerateTypeTree(*source, tree);
    EXPECT_EQ(ChildNames(tree, ""),
              (std::vector<std::string>{"m_Gravity", "m_DefaultMaterial", "m_BounceThreshold", "m_SleepThreshold",
                                        "m_DefaultContactOffset", "m_SolverIterationCount", "m_QueriesHitTriggers",
                                        "m_EnableAdaptiveForce", "m_LayerCollisionMatrix"}));
}

TEST_F(PhysicsManagerTest, StoredValuesOutOfRangeAreRefusedOrClamped)
{
    StartPhysics();
    PhysicsManager& loaded = LoadManager();
    PhysicsManager* source = Produce<PhysicsManager>();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    // Gravity (12) and the reference (4 + 8) and the bounce threshold (4) come first.
    const size_t sleepAt = 12 + 12 + 4;
    const size_t offsetAt = sleepAt + 4;
    const size_t iterationsAt = offsetAt + 4;
    struct Case
    {
        float offset;
        int32_t iterations;
        float expectedOffset;
        int expectedIterations;
        size_t messages;
    };
    const Case cases[] = {
        {0.0f, 0, 0.01f, 1, 1},
        {-2.0f, 500, 0.01f, 100, 1},
        {NAN, 6, 0.01f, 6, 1},
        {0.5f, 100, 0.5f, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        g_Reports.clear();
        dynamic_array<uint8_t> changed = bytes;
        std::memcpy(&changed[offsetAt], &c.offset, 4);
        std::memcpy(&changed[iterationsAt], &c.iterations, 4);
        ReportCapture capture;
        ASSERT_TRUE(ReadObjectFromBuffer(loaded, changed));
        EXPECT_EQ(loaded.GetDefaultContactOffset(), c.expectedOffset);
        EXPECT_EQ(loaded.GetSolverIterationCount(), c.expectedIterations);
        EXPECT_EQ(CountReports("The default contact offset must be greater than zero"), c.messages);
        // Reset keeps the offset; back to the defaults for the next case.
        loaded.SetDefaultContactOffset(0.01f);
    }
    g_Reports.clear();
    {
        ReportCapture capture;
        loaded.SetDefaultContactOffset(0.0f);
    }
    EXPECT_EQ(CountReports("The default contact offset must be greater than zero"), 1u);
    EXPECT_EQ(loaded.GetDefaultContactOffset(), 0.01f);
}

TEST_F(PhysicsManagerTest, OlderStoredNamesLoadIntoTheCurrentFields)
{
    StartPhysics();
    PhysicsManager& loaded = LoadManager();
    PhysicsManager* source = Produce<PhysicsManager>();
    source->SetBounceThreshold(7.0f);
    source->SetQueriesHitTriggers(false);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    const TypeTree tree = StoredTree("PhysicsManager", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        Vector3f gravity;
        PhysicMaterialReference material;
        float value = 0;
        int32_t count = 0;
        bool flag = false;
        dynamic_array<uint32_t> matrix;
        b.Transfer(gravity, "m_Gravity", 2048);
        b.Transfer(material, "m_DefaultMaterial", 2048);
        b.Transfer(value, "m_BounceTreshold", 2048);
        b.Transfer(value, "m_SleepThreshold");
        b.Transfer(value, "m_DefaultContactOffset");
        b.Transfer(count, "m_SolverIterationCount");
        b.Transfer(flag, "m_RaycastsHitTriggers");
        b.Transfer(flag, "m_EnableAdaptiveForce");
        b.Align();
        b.Transfer(matrix, "m_LayerCollisionMatrix");
    });
    ASSERT_TRUE(ReadObjectWithTypeTree(loaded, tree, bytes));
    EXPECT_EQ(loaded.GetBounceThreshold(), 7.0f);
    EXPECT_FALSE(loaded.GetQueriesHitTriggers());
    EXPECT_EQ(loaded.GetLayerCollisionMatrix().size(), 32u);
}

TEST_F(PhysicsManagerTest, ResetBringsAStoredMatrixToThirtyTwoWords)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    PhysicsManager* source = Produce<PhysicsManager>();
    for (uint32_t words : {20u, 40u}) {
        SCOPED_TRACE(words);
        ASSERT_TRUE(ReadObjectFromBuffer(manager, StoredWithMatrixWords(*source, words)));
        ASSERT_EQ(manager.GetLayerCollisionMatrix().size(), words);
        // A missing word reads as all ones; no read passes the stored words.
        EXPECT_EQ(manager.GetLayerCollisionMask(25), words == 20 ? 0xFFFFFFFFu : 0x1000u + 25);
        EXPECT_FALSE(manager.GetIgnoreLayerCollision(25, 3) && words == 20);
        manager.Reset();
        const dynamic_array<uint32_t>& matrix = manager.GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(matrix[i], i < words ? 0x1000u + i : 0xFFFFFFFFu) << i;
    }
}

TEST_F(PhysicsManagerTest, IgnoreLayerCollisionChangesBothWordsAndRefiltersOnlyMatchingDynamicActors)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    AddBox(PxVec3(0, 1, 0), 3);
    AddBox(PxVec3(0, 3, 0), 5);
    AddBox(PxVec3(0, 5, 0), 7);
    AddStatic(PxVec3(0, 0, 0), 3);
    ClearPhysicsKitCallLog();

    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(manager.GetLayerCollisionMatrix()[3], ~(1u << 5));
    EXPECT_EQ(manager.GetLayerCollisionMatrix()[5], ~(1u << 3));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(FindPhysicsKitCalls("PxScene::resetFiltering"),
              std::vector<std::string>(2, "PxScene::resetFiltering PxRigidDynamic"));

    ClearPhysicsKitCallLog();
    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::resetFiltering"), 0u);

    manager.IgnoreLayerCollision(5, 3, false);
    EXPECT_EQ(manager.GetLayerCollisionMatrix()[3], 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetLayerCollisionMatrix()[5], 0xFFFFFFFFu);

    for (auto [a, b] : {std::pair{32, 1}, std::pair{-1, 1}, std::pair{1, 32}}) {
        g_Reports.clear();
        ReportCapture capture;
        manager.IgnoreLayerCollision(a, b, true);
        EXPECT_FALSE(manager.GetIgnoreLayerCollision(a, b));
        EXPECT_EQ(CountReports("layer numbers must be between 0 and 31"), 2u);
    }
    for (uint32_t word : manager.GetLayerCollisionMatrix())
        EXPECT_EQ(word, 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, PairFilter)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    manager.IgnoreLayerCollision(8, 9, true);
    constexpr PxFilterObjectAttributes kDynamic = PxFilterObjectType::eRIGID_DYNAMIC;
    constexpr PxFilterObjectAttributes kStatic = PxFilterObjectType::eRIGID_STATIC;
    constexpr PxFilterObjectAttributes kTrigger = kDynamic | PxFilterObjectFlag::eTRIGGER;
    // word2 of a side: bit 0 static, bit 1 dynamic, bits 2-3 the detection mode, bit 4 collisions off.
    constexpr PxU32 kStaticBody = 1, kDiscrete = 2, kContinuous = 2 | 4, kContinuousDynamic = 2 | 12, kOff = 2 | 16;
    struct Case
    {
        const char* name;
        PxFilterObjectAttributes a0;
        PxFilterData d0;
        PxFilterObjectAttributes a1;
        PxFilterData d1;
        PxFilterFlags filter;
        PxPairFlags flags;
    };
    const Case cases[] = {
        {"discrete dynamics", kDynamic, {0, 0, kDiscrete, 0}, kDynamic, {0, 0, kDiscrete, 0}, 0, 0x0401},
        {"trigger side", kTrigger, {0, 0, kDiscrete, 0}, kStatic, {0, 0, kStaticBody, 0}, 0, 0x0014},
        {"continuous against static", kDynamic, {0, 0, kContinuous, 0}, kStatic, {0, 0, kStaticBody, 0}, 0, 0x0C01},
        {"continuous against dynamic", kDynamic, {0, 0, kContinuous, 0}, kDynamic, {0, 0, kDiscrete, 0}, 0, 0x0401},
        {"continuous dynamic against dynamic", kDynamic, {0, 0, kContinuousDynamic, 0}, kDynamic,
         {0, 0, kDiscrete, 0}, 0, 0x0C01},
        {"continuous dynamic against static", kStatic, {0, 0, kStaticBody, 0}, kDynamic,
         {0, 0, kContinuousDynamic, 0}, 0, 0x0C01},
        {"trigger pair swept", kTrigger, {0, 0, kContinuousDynamic, 0}, kDynamic, {0, 0, kDiscrete, 0}, 0, 0x0815},
        {"collisions off", kDynamic, {0, 0, kOff, 0}, kDynamic, {0, 0, kDiscrete, 0}, PxFilterFlag::eSUPPRESS, 0},
        {"ignored layers", kDynamic, {8, 0, kDiscrete, 0}, kStatic, {9, 0, kStaticBody, 0}, PxFilterFlag::eSUPPRESS,
         0},
        {"report bits", kDynamic, {0x21C00 | 8, 0, kDiscrete, 0}, kStatic, {10, 0, kStaticBody, 0}, 0, 0x061D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxPairFlags flags = 0xFFFF;
        EXPECT_EQ(PhysicsFilterShader(c.a0, c.d0, c.a1, c.d1, flags, nullptr, 0), c.filter);
        if (c.filter == 0) {
            EXPECT_EQ(flags, c.flags);
        }
    }
}

TEST_F(PhysicsManagerTest, KitReportsTakeTheirPathByCode)
{
    StartPhysics();
    struct Case
    {
        PxErrorCode::Enum code;
        bool shown;
        LogType type;
    };
    const Case cases[] = {
        {PxErrorCode::eDEBUG_INFO, true, kLogTypeLog},
        {PxErrorCode::eDEBUG_WARNING, false, kLogTypeLog},
        {PxErrorCode::ePERF_WARNING, false, kLogTypeLog},
        {PxErrorCode::eINVALID_PARAMETER, true, kLogTypeError},
        {PxErrorCode::eINVALID_OPERATION, true, kLogTypeError},
        {PxErrorCode::eOUT_OF_MEMORY, true, kLogTypeError},
        {PxErrorCode::eINTERNAL_ERROR, true, kLogTypeError},
        {PxErrorCode::eABORT, true, kLogTypeError},
    };
    const StackTraceLogType previous = GetStackTraceLogType();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_Reports.clear();
        ReportCapture capture;
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        ReportPhysicsKitError(c.code, "kit says", "SimulationController.cpp", 321);
        SetStackTraceLogType(previous);
        ASSERT_EQ(g_Reports.size(), c.shown ? 1u : 0u);
        if (!c.shown)
            continue;
        EXPECT_EQ(g_Reports[0].type, c.type);
        EXPECT_EQ(capture.Contains("Filename: SimulationController.cpp Line: 321"), c.type == kLogTypeError);
    }

    // The kit's own refusals arrive the same way: a non-finite velocity never reaches the simulation.
    g_Reports.clear();
    PxRigidDynamic* box = AddBox(PxVec3(0, 1, 0));
    {
        ReportCapture capture;
        box->setLinearVelocity(PxVec3(NAN, 0, 0));
    }
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].type, kLogTypeError);
    EXPECT_TRUE(box->getLinearVelocity().isFinite());
}

TEST_F(PhysicsManagerTest, ABoxFallsFiveMetresInFiftySteps)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    PxRigidDynamic* box = AddBox(PxVec3(0, 100, 0));
    for (int step = 0; step < 50; ++step)
        manager.Step(0.02f);
    const float fallen = 100.0f - box->getGlobalPose().p.y;
    EXPECT_GT(fallen, 4.9f);
    EXPECT_LT(fallen, 5.1f);
    EXPECT_DOUBLE_EQ(manager.GetAccumulatedSimulationTime(), 50 * double(0.02f));
    EXPECT_NEAR(manager.GetAccumulatedSimulationTime(), 1.0, 1e-6);
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::simulate 0.02"), 50u);
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::fetchResults block"), 50u);
}

TEST_F(PhysicsManagerTest, TheStepRunsOnJobWorkersWhileTheMainThreadWaits)
{
    CreateJobSystem(2);
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    AddStatic(PxVec3(0, 0, 0));
    PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0));
    for (int step = 0; step < 150; ++step)
        manager.Step(0.02f);
    // Resting on the floor: contacts resolved on the workers.
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.1f);
    StopPhysics();
    DestroyJobSystem();
}

TEST_F(PhysicsManagerTest, ASceneChangeRebuildsOnlyAnEmptyScene)
{
    StartPhysics();
    LoadManager();
    PxRigidStatic* floor = AddStatic(PxVec3(0, 0, 0));
    ClearPhysicsKitCallLog();
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Invoke();
    EXPECT_EQ(CountPhysicsKitCalls("PxPhysics::createScene"), 0u);
    EXPECT_EQ(floor->getScene(), GetDynamicsScene());

    floor->release();
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Invoke();
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::release"), 1u);
    EXPECT_EQ(CountPhysicsKitCalls("PxPhysics::createScene flags=4"), 1u);
    ASSERT_NE(GetDynamicsScene(), nullptr);
    // The default kit material stays the first one and takes the defaults again, then the loaded values.
    EXPECT_EQ(CountPhysicsKitCalls("PxPhysics::createMaterial"), 0u);
    EXPECT_EQ(GetKitDefaultMaterial()->getStaticFriction(), 0.6f);
    EXPECT_NE(GetDynamicsScene()->getSimulationEventCallback(0), nullptr);
}

TEST_F(PhysicsManagerTest, TheClothSceneIsMadeOnRequestAndReleasedWithoutCloth)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    manager.UpdateCloth();
    EXPECT_EQ(CountPhysicsKitCalls("PxPhysics::createScene"), 1u);
    PxScene* cloth = PhysicsManager::GetClothScene();
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(PhysicsManager::GetClothScene(), cloth);
    EXPECT_EQ(cloth->getGravity(), PxVec3(0, -9.81f, 0));
    ClearPhysicsKitCallLog();
    manager.UpdateCloth();
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::release"), 1u);
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::simulate"), 0u);
    // Made again on the next request.
    EXPECT_NE(PhysicsManager::GetClothScene(), nullptr);
}

TEST_F(PhysicsManagerTest, RemovingAVehicleMovesTheLastIntoItsIndexAndRetagsItsShapes)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    PxRigidDynamic* first = AddBox(PxVec3(0, 1, 0));
    PxRigidDynamic* second = AddBox(PxVec3(5, 1, 0));
    second->createShape(PxSphereGeometry(0.5f), *GetKitDefaultMaterial());
    PxVehicleNoDrive* vehicle0 = PxVehicleNoDrive::allocate(4);
    PxVehicleNoDrive* vehicle1 = PxVehicleNoDrive::allocate(3);
    vehicle0->setup(GetDynamicsSDK(), first, PxVehicleWheelsSimData(4));
    vehicle1->setup(GetDynamicsSDK(), second, PxVehicleWheelsSimData(3));
    PxShape* shapes[2];
    ASSERT_EQ(second->getShapes(shapes, 2), 2u);
    shapes[0]->setQueryFilterData(PxFilterData(1, 0, 0x1234, 0));

    EXPECT_EQ(PhysicsManager::AddVehicle(vehicle0, nullptr, 4), 0);
    EXPECT_EQ(PhysicsManager::AddVehicle(vehicle1, nullptr, 3), 1);
    EXPECT_EQ(PhysicsManager::GetTotalWheelSlots(), 8u);
    manager.Step(0.02f);
    EXPECT_EQ(shapes[0]->getQueryFilterData().word2, (2u << 16) | 0x1234);
    EXPECT_EQ(vehicle1->mWheelsSimData.getSceneQueryFilterData(2).word2, 2u << 16);

    PhysicsManager::RemoveVehicle(vehicle0, 0);
    vehicle0->release();
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 1);
    EXPECT_EQ(PhysicsManager::GetTotalWheelSlots(), 4u);
    ClearPhysicsKitCallLog();
    manager.Step(0.02f);
    EXPECT_EQ(shapes[0]->getQueryFilterData().word2, (1u << 16) | 0x1234);
    EXPECT_EQ(shapes[1]->getQueryFilterData().word2, 1u << 16);
    for (PxU32 wheel = 0; wheel < 3; ++wheel)
        EXPECT_EQ(vehicle1->mWheelsSimData.getSceneQueryFilterData(wheel).word2, 1u << 16);
    EXPECT_EQ(FindPhysicsKitCalls("PxVehicleUpdates"), std::vector<std::string>{"PxVehicleUpdates 0.02 1"});

    // A dirty index refreshes once: the next step writes nothing.
    ClearPhysicsKitCallLog();
    manager.Step(0.02f);
    EXPECT_EQ(CountPhysicsKitCalls("PxShape::setQueryFilterData"), 0u);
}

TEST_F(PhysicsManagerTest, ThePlayerLoopSlotsReachTheManager)
{
    StartPhysics();
    LoadManager();
    PxRigidDynamic* box = AddBox(PxVec3(0, 10, 0));
    ClearPhysicsKitCallLog();
    // Without a time manager the fixed step has no time step and does nothing.
    GetPlayerLoopCallbacks().PhysicsFixedUpdate();
    GetPlayerLoopCallbacks().PhysicsTimeStoppedUpdate();
    GetPlayerLoopCallbacks().PhysicsFirstFixedUpdate();
    GetPlayerLoopCallbacks().PhysicsPostFixedUpdate();
    GetPlayerLoopCallbacks().PhysicsPreRender();
    EXPECT_EQ(CountPhysicsKitCalls("PxScene::simulate"), 0u);
    EXPECT_EQ(box->getGlobalPose().p.y, 10.0f);
}

namespace {
// A rigid body as the step sees it: its kit actor, and the poses the step gives its transform.
class RecordingBody : public PhysicsBody
{
public:
    RecordingBody(PxRigidDynamic* actor, std::vector<std::string>* order, const char* name)
        : m_Actor(actor), m_Order(order), m_Name(name)
    {
        depthNode.body = this;
        record.body = this;
    }
    // As the rigid body does, it leaves the manager's lists before its nodes go.
    ~RecordingBody() override
    {
        depthNode.Unlink();
        record.Unlink();
    }
    PxRigidActor* GetKitActor() const override { return m_Actor; }
    int GetInterpolationMode() const override { return mode; }
    bool HasConstraints() const override { return false; }
    void ApplyConstraints() override {}
    bool TakesPoseFromTransform() const override { return false; }
    void SetTransformPose(const Vector3f& p, const Quaternionf&, bool notify) override
    {
        position = p;
        notified = notify;
        ++poses;
        if (m_Order)
            m_Order->push_back(m_Name);
    }
    bool WantsVelocityChange() const override { return true; }
    void SendVelocityChange(const Vector3f& v) override { velocity = v; }

    RigidbodyDepthNode depthNode;
    InterpolationRecord record;
    int mode = 1;
    Vector3f position;
    Vector3f velocity;
    bool notified = false;
    int poses = 0;

private:
    PxRigidDynamic* m_Actor;
    std::vector<std::string>* m_Order;
    const char* m_Name;
};
} // namespace

TEST_F(PhysicsManagerTest, WriteBackGoesParentsFirstAndSkipsSleepingBodies)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    std::vector<std::string> order;
    RecordingBody child(AddBox(PxVec3(0, 10, 0)), &order, "child");
    RecordingBody deep(AddBox(PxVec3(3, 10, 0)), &order, "deep");
    RecordingBody root(AddBox(PxVec3(6, 10, 0)), &order, "root");
    RecordingBody sleeper(AddBox(PxVec3(9, 10, 0)), &order, "sleeper");
    manager.AddRigidbodyAtDepth(1, child.depthNode);
    {
        ReportCapture capture;
        manager.AddRigidbodyAtDepth(70, deep.depthNode);
    }
    EXPECT_EQ(CountReports("Too deep hierarchy to perform rigidbody ordering"), 1u);
    manager.AddRigidbodyAtDepth(0, root.depthNode);
    manager.AddRigidbodyAtDepth(0, sleeper.depthNode);
    static_cast<PxRigidDynamic*>(sleeper.GetKitActor())->putToSleep();

    manager.Step(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"root", "child", "deep"}));
    EXPECT_TRUE(root.notified);
    EXPECT_LT(root.position.y, 10.0f);
    EXPECT_LT(root.velocity.y, 0.0f);
    EXPECT_EQ(sleeper.poses, 0);

    // The same gravity wakes nobody; another wakes every dynamic body of the lists.
    manager.SetGravity(manager.GetGravity());
    EXPECT_TRUE(static_cast<PxRigidDynamic*>(sleeper.GetKitActor())->isSleeping());
    manager.SetGravity(Vector3f(0, -1, 0));
    EXPECT_FALSE(static_cast<PxRigidDynamic*>(sleeper.GetKitActor())->isSleeping());
}

TEST_F(PhysicsManagerTest, InterpolationShowsThePoseBetweenTheLastTwoSteps)
{
    StartPhysics();
    PhysicsManager& manager = LoadManager();
    RecordingBody body(AddBox(PxVec3(0, 10, 0)), nullptr, "body");
    static_cast<PxRigidDynamic*>(body.GetKitActor())->setLinearVelocity(PxVec3(0, -10, 0));
    manager.AddInterpolationRecord(body.record);

    // Not interpolated before a step recorded a pose.
    manager.InterpolatePoses(100.01, 100.0, 0.02f);
    EXPECT_EQ(body.poses, 0);

    manager.Step(0.02f);
    const float current = body.GetKitActor()->getGlobalPose().p.y;
    manager.InterpolatePoses(100.01, 100.0, 0.02f);
    ASSERT_EQ(body.poses, 1);
    EXPECT_NEAR(body.position.y, (10.0f + current) / 2, 1e-4f);

    // Times far from zero still give the half step: the subtraction is done before the conversion.
    manager.InterpolatePoses(1e7 + 0.01, 1e7, 0.02f);
    EXPECT_NEAR(body.position.y, (10.0f + current) / 2, 1e-4f);

    // Extrapolation goes on along the velocity.
    body.mode = 2;
    const float speed = static_cast<PxRigidDynamic*>(body.GetKitActor())->getLinearVelocity().y;
    manager.InterpolatePoses(100.01, 100.0, 0.02f);
    EXPECT_NEAR(body.position.y, current + speed * 0.01f, 1e-4f);

    // The reset before the first fixed step shows the simulated pose without the change message.
    manager.ResetInterpolatedPoses();
    EXPECT_EQ(body.position.y, current);
    EXPECT_FALSE(body.notified);

    // A direct pose change skips the body until the next step.
    body.record.skip = 1;
    const int poses = body.poses;
    manager.InterpolatePoses(100.01, 100.0, 0.02f);
    EXPECT_EQ(body.poses, poses);
}
