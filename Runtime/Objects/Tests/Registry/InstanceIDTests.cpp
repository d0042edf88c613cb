#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/NumberRounding.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <algorithm>
#include <limits>
#include <vector>

using InstanceIDs = ObjectModelTest;

TEST_F(InstanceIDs, RunTimeIDsCountDownByTwoAndJumpPastTheReservedRange)
{
    EXPECT_EQ(Produce<TestGameObject>()->GetInstanceID(), -12);
    EXPECT_EQ(Produce<TestTransform>()->GetInstanceID(), -14);
    EXPECT_EQ(AllocateInstanceID(), -16);

    EXPECT_EQ(ReserveInstanceIDRange(), -10000);
    EXPECT_EQ(Produce<TestGameObject>()->GetInstanceID(), -10002);

    // Once below the range, reserving again leaves the counter alone.
    EXPECT_EQ(ReserveInstanceIDRange(), -10000);
    EXPECT_EQ(AllocateInstanceID(), -10004);
}

TEST_F(InstanceIDs, TheCounterRefusesBeforeItWraps)
{
    constexpr int kLowest = std::numeric_limits<int>::min();
    SetInstanceIDCounterForTests(kLowest + 4);
    EXPECT_EQ(AllocateInstanceID(), kLowest + 2);
    Object* last = Produce<TestGameObject>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetInstanceID(), kLowest);

    ReportCapture capture;
    EXPECT_EQ(Produce<TestGameObject>(), nullptr);
    EXPECT_EQ(AllocateInstanceID(), 0);
    EXPECT_TRUE(capture.Contains("No instance ID can be issued"));
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), 1u);
    EXPECT_EQ(FindObjectInInstanceIDMap(kLowest), last);
}

TEST(ObjectRegistryStartup, ProducingBeforeTheRegistryExistsIsReported)
{
    ReportCapture capture;
    EXPECT_EQ(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
    EXPECT_TRUE(capture.Contains("the object registry does not exist"));
}

TEST_F(InstanceIDs, ProducedObjectIsRegisteredWithItsClassAndLabel)
{
    TestRectTransform* object = static_cast<TestRectTransform*>(
        ProduceObject(TestRectTransform::kClassID, 0, kMemTransform, ObjectCreationMode::Default));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), 224);
    EXPECT_EQ(object->GetMemoryLabel(), kMemTransform);
    EXPECT_STREQ(GetClassName(*object), "RectTransform");
    EXPECT_EQ(PPtr<Object>::ResolveNullable(object->GetInstanceID()), object);

    PPtr<TestTransform> asTransform(object->GetInstanceID());
    PPtr<TestGameObject> asGameObject(object->GetInstanceID());
    EXPECT_EQ(asTransform.Resolve(), object);
    EXPECT_EQ(asGameObject.Resolve(), nullptr);
}

TEST_F(InstanceIDs, ProduceRefusesAbstractAndUnknownClasses)
{
    struct Case
    {
        int classID;
        const char* what;
    };
    const Case cases[] = {{Object::kClassID, "Object"},
                          {GameManager::kClassID, "GameManager"},
                          {GlobalGameManager::kClassID, "GGM"},
                          {NamedObject::kClassID, "NamedObject"},
                          {TestBehaviour::kClassID, "Behaviour"},
                          {7, "unregistered"},
                          {-1, "unknown name"},
                          {MaxClassCount, "out of range"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProduceObject(c.classID, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr) << c.what;
    }
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), 0u);
    EXPECT_EQ(ProduceObjectByName("transform", 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
}

TEST_F(InstanceIDs, EditorExtensionIsConcrete)
{
    Object* object = ProduceObject(EditorExtension::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    ASSERT_NE(object, nullptr);
    EXPECT_LT(object->GetInstanceID(), 0);
    EXPECT_EQ(object->GetClassID(), 18);
    EXPECT_EQ(object->GetClassIDVirtual(), 18);
}

TEST_F(InstanceIDs, FileObjectsEnterTheMapByCreationMode)
{
    TestGameObject* loaded = Produce<TestGameObject>(41, ObjectCreationMode::LoadingThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 41);
    EXPECT_EQ(loaded->GetClassID(), 1);
    EXPECT_EQ(FindObjectInInstanceIDMap(41), nullptr);
    EXPECT_FALSE(HasObjectOfClass(TestGameObject::kClassID));

    EXPECT_TRUE(InsertIntoInstanceIDMap(loaded));
    EXPECT_EQ(FindObjectInInstanceIDMap(41), loaded);

    EXPECT_EQ(FindObjectInInstanceIDMap(43), nullptr);
    Object* mainThread = Produce<TestGameObject>(43);
    EXPECT_EQ(FindObjectInInstanceIDMap(43), mainThread);

    LockObjectCreation();
    Object* lockHeld = Produce<TestGameObject>(45, ObjectCreationMode::LockHeld);
    Object* lockHeldRunTime = Produce<TestGameObject>(0, ObjectCreationMode::LockHeld);
    UnlockObjectCreation();
    EXPECT_EQ(FindObjectInInstanceIDMap(45), lockHeld);
    EXPECT_EQ(FindObjectInInstanceIDMap(lockHeldRunTime->GetInstanceID()), lockHeldRunTime);
}

TEST_F(InstanceIDs, MapMarkerIDsAreNeverEnteredOrFound)
{
    for (int badID : {0, -1, -2}) {
        Object* object = Produce<TestGameObject>(101, ObjectCreationMode::LoadingThread);
        ASSERT_NE(object, nullptr);
        object->SetInstanceID(badID);
        ReportCapture capture;
        EXPECT_FALSE(InsertIntoInstanceIDMap(object)) << badID;
        EXPECT_TRUE(capture.Contains("instance ID is not valid")) << badID;
        EXPECT_EQ(FindObjectInInstanceIDMap(badID), nullptr);
        DestroyUnregisteredObject(object);
    }
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), 0u);
}

TEST_F(InstanceIDs, ResolveNullableLoadsOnlyUnknownPositiveIDs)
{
    m_Persistence.AddStoredObject("level0", 5, TestTransform::kClassID);
    const int storedID = m_Persistence.InstanceIDFor("level0", 5);

    EXPECT_EQ(PPtr<Object>::ResolveNullable(0), nullptr);
    EXPECT_EQ(PPtr<Object>::ResolveNullable(-40), nullptr);
    EXPECT_TRUE(m_Persistence.m_Loads.empty());

    Object* loaded = PPtr<Object>::ResolveNullable(storedID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), storedID);
    EXPECT_EQ(loaded->GetClassID(), TestTransform::kClassID);
    EXPECT_EQ(PPtr<Object>::ResolveNullable(storedID), loaded);
    EXPECT_EQ(m_Persistence.m_Loads, std::vector<int>{storedID});

    EXPECT_TRUE(IsObjectAvailable(storedID));
    EXPECT_FALSE(IsObjectAvailable(storedID + 100));
}

TEST_F(InstanceIDs, ThreadSafeLookupFallsBackToTheLoadingThreadsObjects)
{
    Object* registered = Produce<TestGameObject>();
    Object* pending = Produce<TestGameObject>(77, ObjectCreationMode::LoadingThread);
    m_Persistence.m_ThreadLoaded[77] = pending;

    EXPECT_EQ(InstanceIDToObjectThreadSafe(registered->GetInstanceID(), true), registered);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(77, true), pending);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(79, true), nullptr);
    DestroyUnregisteredObject(pending);
}

TEST_F(InstanceIDs, ClassQueriesWalkTheMapAndSortOnRequest)
{
    Object* fileObject = Produce<TestGameObject>(3);
    Object* gameObject = Produce<TestGameObject>();
    Object* transform = Produce<TestTransform>();
    Object* rectTransform = Produce<TestRectTransform>();

    ObjectPtrArray all;
    FindObjectsOfClass(Object::kClassID, all, true);
    EXPECT_EQ(AsVector(all), (std::vector<Object*>{rectTransform, transform, gameObject, fileObject}));

    InstanceIDArray transformIDs;
    FindObjectIDsOfClass(TestTransform::kClassID, transformIDs, true);
    EXPECT_EQ(AsVector(transformIDs), (std::vector<int>{rectTransform->GetInstanceID(), transform->GetInstanceID()}));

    ObjectPtrArray components;
    FindObjectsOfClass(TestComponent::kClassID, components, false);
    std::sort(components.begin(), components.end());
    std::vector<Object*> expected{transform, rectTransform};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AsVector(components), expected);

    EXPECT_TRUE(HasObjectOfClass(TestRectTransform::kClassID));
    DeleteObject(rectTransform);
    EXPECT_FALSE(HasObjectOfClass(TestRectTransform::kClassID));
    EXPECT_TRUE(HasObjectOfClass(TestComponent::kClassID));

    int ids[] = {gameObject->GetInstanceID(), -9998, 3, 0, 5};
    DropLoadedInstanceIDs(ids, 5);
    EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{0, -9998, 0, 0, 5}));
}

// The map answers class queries from the class it stored with each entry: one that was entered again under
// its ID with another object answers with the new object's class.
TEST_F(InstanceIDs, ClassQueriesAnswerForTheObjectNowUnderAnID)
{
    std::vector<Object*> made;
    for (int index = 0; index < 300; ++index)
        made.push_back(index % 3 == 0 ? static_cast<Object*>(Produce<TestGameObject>()) : Produce<TestTransform>());
    Object* replaced = Produce<TestTransform>(41);
    Object* replacement = Produce<TestGameObject>(41, ObjectCreationMode::LoadingThread);
    ASSERT_TRUE(InsertIntoInstanceIDMap(replacement));

    InstanceIDArray gameObjectIDs;
    FindObjectIDsOfClass(TestGameObject::kClassID, gameObjectIDs, false);
    ObjectPtrArray gameObjects;
    FindObjectsOfClass(TestGameObject::kClassID, gameObjects, false);
    ObjectPtrArray objectsTogether;
    InstanceIDArray idsTogether;
    FindObjectsAndIDsOfClass(TestGameObject::kClassID, objectsTogether, idsTogether);
    EXPECT_EQ(gameObjectIDs.size(), 101u);
    EXPECT_EQ(AsVector(idsTogether), AsVector(gameObjectIDs));
    EXPECT_EQ(AsVector(objectsTogether), AsVector(gameObjects));
    for (size_t index = 0; index < gameObjects.size(); ++index)
        EXPECT_EQ(gameObjects[index]->GetInstanceID(), gameObjectIDs[index]);

    InstanceIDArray transformIDs;
    FindObjectIDsOfClass(TestTransform::kClassID, transformIDs, true);
    EXPECT_EQ(transformIDs.size(), 200u);
    EXPECT_FALSE(std::binary_search(transformIDs.begin(), transformIDs.end(), 41));
    DestroyUnregisteredObject(replaced);
}

TEST_F(InstanceIDs, MapStartsAtItsInitialSizeAndDoublesPastHalfFull)
{
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), InstanceIDMap::InitialBucketCount);
    const size_t halfFull = InstanceIDMap::InitialBucketCount / 2;
    for (size_t count = 0; count < halfFull; ++count)
        Produce<EditorExtension>();
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), InstanceIDMap::InitialBucketCount);
    Produce<EditorExtension>();
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), 2 * InstanceIDMap::InitialBucketCount);
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), halfFull + 1);
}

TEST_F(InstanceIDs, ReserveKeepsEveryEntryMakesRoomOnceAndStaysWithinItsCap)
{
    std::vector<Object*> kept;
    for (int index = 0; index < 100; ++index) {
        Object* object = Produce<EditorExtension>();
        if (index % 2 == 0)
            DeleteObject(object); // leaves deleted slots, which a reserve may purge
        else
            kept.push_back(object);
    }
    const auto expectAllKept = [&kept] {
        for (Object* object : kept)
            EXPECT_EQ(FindObjectInInstanceIDMap(object->GetInstanceID()), object);
    };

    const size_t batch = InstanceIDMap::InitialBucketCount / 2;
    InstanceIDMap::Reserve(batch);
    expectAllKept();
    const size_t buckets = InstanceIDMap::GetBucketCount();
    EXPECT_GE(buckets / 2, kept.size() + batch);
    for (size_t count = 0; count < batch; ++count)
        Produce<EditorExtension>();
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), buckets);
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), kept.size() + batch);

    // A count that came from game data: the table grows at most by the cap, and keeps what it holds.
    InstanceIDMap::Reserve(std::numeric_limits<size_t>::max() / 4);
    EXPECT_LE(InstanceIDMap::GetBucketCount(),
              4 * (InstanceIDMap::MaxReservedObjects + InstanceIDMap::GetObjectCount()));
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), kept.size() + batch);
    expectAllKept();
}

TEST_F(InstanceIDs, FlagsWordKeepsItsFieldsApart)
{
    Object* object = ProduceObject(TestTransform::kClassID, 0, kMemEditorMetric, ObjectCreationMode::Default);
    object->SetHideFlags(0xFF);
    object->SetPersistent(true);
    EXPECT_EQ(object->GetHideFlags(), 0x3F);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetMemoryLabel(), kMemEditorMetric);
    EXPECT_EQ(object->GetClassID(), TestTransform::kClassID);

    object->SetHideFlags(0);
    object->SetPersistent(false);
    EXPECT_EQ(object->GetHideFlags(), 0);
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(object->GetMemoryLabel(), kMemEditorMetric);
    EXPECT_EQ(object->GetClassID(), TestTransform::kClassID);
}

TEST(NumberRounding, ColourChannelsClampAndRoundHalfUp)
{
    const std::pair<float, int> cases[] = {{-1.0f, 0},  {0.0f, 0},   {0.5f, 128}, {1.0f, 255},
                                           {2.0f, 255}, {0.002f, 1}, {0.0019f, 0}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(NormalizedFloatToByte(value), expected) << value;
    EXPECT_EQ(NormalizedFloatToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(RoundHalfUpToInt(2.5f), 3);
    EXPECT_EQ(RoundHalfUpToInt(2.49f), 2);
    EXPECT_EQ(RoundHalfUpToInt(-0.7f), 0);
}
