#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <cstdint>
#include <limits>
#include <map>

using AssetFileManagerLoading = AssetFileManagerTest;

TEST_F(AssetFileManagerLoading, AnObjectAndWhatItLinksToEnterTogetherAndAwakeByBucketThenID)
{
    WriteChain("chain.assets");
    const int a = IDOf("chain.assets", 1);

    LinkAsset* read = static_cast<LinkAsset*>(LoadObjectByInstanceID(a));
    ASSERT_NE(read, nullptr);
    const int b = IDOf("chain.assets", 2);
    const int m = IDOf("chain.assets", 3);
    EXPECT_LT(a, b);
    EXPECT_LT(b, m);
    // The manager first (bucket 0), then the assets by ID; each saw its link already registered.
    EXPECT_EQ(g_AwakeLog, (std::vector<AwakeRecord>{{m, 3, false}, {a, 3, true}, {b, 3, true}}));
    EXPECT_EQ(read->m_Link, FindObjectInInstanceIDMap(b));
    EXPECT_EQ(read->m_BackgroundAwakes, 1);
    EXPECT_TRUE(read->IsPersistent());
    EXPECT_EQ(m_Manager->GetActivationCount(), 0u);

    // Loaded objects are found again, not read twice.
    g_AwakeLog.clear();
    EXPECT_EQ(LoadObjectByInstanceID(b), FindObjectInInstanceIDMap(b));
    EXPECT_TRUE(g_AwakeLog.empty());
}

TEST_F(AssetFileManagerLoading, AnObjectReadButNotIntegratedIsAwakenedAlone)
{
    WriteChain("chain.assets");
    const int ids[] = {IDOf("chain.assets", 1), IDOf("chain.assets", 2), IDOf("chain.assets", 3)};
    m_Manager->LoadObjectList(ids, 2, nullptr);
    for (int instanceID : ids) {
        EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
        EXPECT_NE(FindThreadLoadedObject(instanceID), nullptr);
    }

    Object* b = LoadObjectByInstanceID(ids[1]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_AwakeLog, (std::vector<AwakeRecord>{{ids[1], 3, false}}));
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), nullptr);
    EXPECT_EQ(m_Manager->GetActivationCount(), 2u);

    m_Manager->IntegrateAllActivating();
    EXPECT_EQ(m_Manager->GetActivationCount(), 0u);
    EXPECT_NE(FindObjectInInstanceIDMap(ids[0]), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(ids[2]), nullptr);
}

TEST_F(AssetFileManagerLoading, DereferencingInsideAReadIsRefusedAndTheReadGoesOn)
{
    SerializedFileWriter writer{SerializedFileOptions()};
    LinkAsset* reader = Make<LinkAsset>(41);
    LinkAsset* target = Make<LinkAsset>(42);
    reader->m_Target = PPtr<Object>(target);
    writer.AddObject(*reader, 1);
    writer.AddObject(*target, 2);
    Write(writer, "recursive.assets");

    g_DereferenceWhileReading = true;
    ReportCapture capture;
    LinkAsset* read = Load<LinkAsset>("recursive.assets", 1);
    g_DereferenceWhileReading = false;
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->m_DereferenceTried);
    EXPECT_EQ(read->m_Dereferenced, nullptr);
    EXPECT_EQ(read->m_Value, 41);
    EXPECT_EQ(read->m_Target.GetInstanceID(), IDOf("recursive.assets", 2));
    EXPECT_TRUE(capture.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while "
                                 "loading. (Constructors of C# classes may not load objects either eg. "
                                 "EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)"));
}

TEST_F(AssetFileManagerLoading, ProgressIsScaledByItemsDone)
{
    struct Case
    {
        float total;
        int steps;
        std::vector<float> written;
    };
    const Case cases[] = {{4, 4, {0.225f, 0.45f, 0.675f, 0.9f}}, {0, 1, {1.0f}}, {2, 3, {0.45f, 0.9f, 0.9f}}};
    for (const Case& entry : cases) {
        float output = -1;
        ProgressTracker tracker;
        tracker.output = &output;
        tracker.scale = 0.9f;
        tracker.total = entry.total;
        std::vector<float> written;
        for (int step = 0; step < entry.steps; ++step) {
            tracker.Step();
            written.push_back(output);
        }
        ASSERT_EQ(written.size(), entry.written.size());
        for (size_t index = 0; index < written.size(); ++index)
            EXPECT_FLOAT_EQ(written[index], entry.written[index]) << "total " << entry.total << " step " << index;
    }
}

TEST_F(AssetFileManagerLoading, BatchLoadsStepTheTrackerAndCallBackWithEveryObjectRead)
{
    WriteAssets("ten.assets", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ProgressTracker tracker;
    std::vector<int> values;
    tracker.callbacks.push_back({[](Object& object, void* seen) {
                                     static_cast<std::vector<int>*>(seen)->push_back(
                                         static_cast<LinkAsset&>(object).m_Value);
                                 },
                                 &values});
    EXPECT_EQ(m_Manager->LoadWholeFile(EngineString("ten.assets"), nullptr, nullptr, -1, false, &tracker), 0);
    EXPECT_EQ(tracker.total, 10.0f);
    EXPECT_EQ(tracker.done, 10.0f);
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_Manager->GetActivationCount(), 10u);

    EXPECT_EQ(m_Manager->LoadWholeFile(EngineString("absent.assets"), nullptr, nullptr, -1, false, &tracker), 1);
}

TEST_F(AssetFileManagerLoading, RereadingNeedsAStoredObject)
{
    WriteAssets("reread.assets", {5});
    LinkAsset* stored = Load<LinkAsset>("reread.assets", 1);
    ASSERT_NE(stored, nullptr);
    stored->m_Value = 99;
    EXPECT_TRUE(m_Manager->RereadObject(*stored));
    EXPECT_EQ(stored->m_Value, 5);

    LinkAsset* runtime = Make<LinkAsset>(1);
    ReportCapture capture;
    EXPECT_FALSE(m_Manager->RereadObject(*runtime));
    EXPECT_TRUE(capture.Contains("Trying to reload asset from disk that is not stored on disk"));
}

TEST_F(AssetFileManagerLoading, AForgottenDestroyedObjectIsNeverLoadedAgain)
{
    WriteAssets("forget.assets", {1, 2});
    LinkAsset* first = Load<LinkAsset>("forget.assets", 1);
    ASSERT_NE(first, nullptr);
    const int oldID = first->GetInstanceID();
    DeleteObject(first);

    StoredObjectKey key;
    EXPECT_FALSE(m_Manager->InstanceIDToKey(oldID, key));
    const int newID = IDOf("forget.assets", 1);
    EXPECT_NE(newID, oldID);
    EXPECT_EQ(LoadObjectByInstanceID(newID), nullptr);
    dynamic_array<int64_t> pathIDs;
    m_Manager->ListPathIDs(EngineString("forget.assets"), pathIDs);
    EXPECT_EQ(AsVector(pathIDs), std::vector<int64_t>{2});
    EXPECT_EQ(m_Manager->LoadWholeFile(EngineString("forget.assets"), nullptr, nullptr, -1, false, nullptr), 0);
    EXPECT_EQ(m_Manager->GetActivationCount(), 1u);
}

TEST_F(AssetFileManagerLoading, StoredReferencesMapRelativeToTheFileBeingRead)
{
    // Outside a read only the file's own objects can be named, and path ID 0 names nothing.
    EXPECT_EQ(FileAndPathIDToInstanceID(3, 0), 0);
    EXPECT_EQ(FileAndPathIDToInstanceID(3, 5), 0);
    EXPECT_EQ(FileAndPathIDToInstanceID(0, 0), 0);
}

TEST_F(AssetFileManagerLoading, AWholeFileTakesOneRangeWhenItsPathIDsFitAndTheMapsOtherwise)
{
    WriteAssets("scene.scene", {1, 2, 3});
    m_Manager->GetRemapper().RaiseHighestInstanceID(10000);
    const int64_t pathIDs[] = {1, 2, 3};
    int ids[3] = {};
    EXPECT_EQ(m_Manager->LoadWholeFile(EngineString("scene.scene"), pathIDs, ids, 3, true, nullptr), 0);
    EXPECT_EQ(std::vector<int>(ids, ids + 3), (std::vector<int>{10004, 10006, 10008}));
    Object* read = m_Manager->FindReadObject(10006);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsPersistent());
    // Closed: the IDs name nothing any more and new keys continue past the range.
    StoredObjectKey key;
    EXPECT_FALSE(m_Manager->InstanceIDToKey(10006, key));
    EXPECT_EQ(IDOf("elsewhere.assets", 1), 10010);

    // Beyond the bound a range would collide: the same objects load through the maps.
    SerializedFileWriter writer{SerializedFileOptions()};
    const int64_t large = int64_t(1) << 40;
    writer.AddObject(*Make<LinkAsset>(7), large);
    writer.AddObject(*Make<LinkAsset>(8), -3);
    Write(writer, "wide.scene");
    const int64_t widePathIDs[] = {-3, large};
    int wideIDs[2] = {};
    EXPECT_EQ(m_Manager->LoadWholeFile(EngineString("wide.scene"), widePathIDs, wideIDs, 2, true, nullptr), 0);
    const int wideIndex = IndexOf("wide.scene");
    EXPECT_EQ(KeyOf(wideIDs[0]), (StoredObjectKey{wideIndex, -3}));
    EXPECT_EQ(KeyOf(wideIDs[1]), (StoredObjectKey{wideIndex, large}));
    ASSERT_NE(m_Manager->FindReadObject(wideIDs[1]), nullptr);
    EXPECT_EQ(static_cast<LinkAsset*>(m_Manager->FindReadObject(wideIDs[1]))->m_Value, 7);
    EXPECT_FALSE(m_Manager->GetRemapper().IsRangeActive());
}

// A batch with a range of its own trusts that an ID of it names nothing until the batch makes its object. Whatever
// meets the batch midway must still leave one object per stored object, linked as stored and read once, exactly
// as a batch through the maps does.
TEST_F(AssetFileManagerLoading, ABatchMakesEachObjectOnceWhateverMeetsItMidway)
{
    struct BatchCase
    {
        const char* name;
        std::vector<int64_t> stored;
        std::vector<std::pair<int64_t, int64_t>> links;
        std::vector<int64_t> listed;
        // When the read of the first value starts, the main thread integrates the object of the second (0: never).
        std::pair<int32_t, int32_t> integrateWhileReading = {0, 0};
    };
    const std::vector<BatchCase> cases = {
        {"a path ID listed twice", {1, 2, 3}, {{1, 2}, {3, 2}}, {1, 2, 3, 2}},
        {"an object integrated meanwhile, then referenced and listed again",
         {1, 2, 3},
         {{1, 2}, {3, 2}},
         {1, 2, 3, 2},
         {3, 2}},
        {"a reference beyond the listed path IDs", {1, 2, 3}, {{1, 3}}, {1, 2}},
        {"path IDs too sparse for the range's bookkeeping", {1, 1000000}, {{1, 1000000}, {1000000, 1}}, {1, 1000000}},
    };
    int fileNumber = 0;
    for (const BatchCase& test : cases) {
        for (bool ranged : {true, false}) {
            SCOPED_TRACE(std::string(test.name) + (ranged ? ", ranged" : ", through the maps"));
            const std::string name = "batch" + std::to_string(++fileNumber) + ".scene";
            SerializedFileWriter writer{SerializedFileOptions()};
            std::map<int64_t, LinkAsset*> made;
            for (int64_t pathID : test.stored)
                made[pathID] = Make<LinkAsset>(static_cast<int32_t>(pathID));
            for (const auto& [from, to] : test.links)
                made[from]->m_Link = made[to];
            for (int64_t pathID : test.stored)
                writer.AddObject(*made[pathID], pathID);
            Write(writer, name);

            g_ValueRead = [&](int32_t value) {
                if (value != test.integrateWhileReading.first)
                    return;
                dynamic_array<int> activating;
                m_Manager->ListActivatingIDs(activating);
                for (int instanceID : activating) {
                    Object* read = m_Manager->FindReadObject(instanceID);
                    if (read && static_cast<LinkAsset*>(read)->m_Value == test.integrateWhileReading.second &&
                        m_Manager->TryLockActivation()) {
                        EXPECT_EQ(m_Manager->IntegrateReadObject(instanceID), read);
                    }
                }
            };
            std::vector<int> ids(test.listed.size());
            ASSERT_EQ(m_Manager->LoadWholeFile(EngineString(name.c_str()), test.listed.data(), ids.data(),
                                               static_cast<int>(ids.size()), ranged, nullptr),
                      0);
            g_ValueRead = nullptr;
            EXPECT_EQ(m_Manager->GetRemapper().IsRangeActive(), false);

            std::map<int32_t, std::vector<LinkAsset*>> byValue;
            dynamic_array<int> activating;
            m_Manager->ListActivatingIDs(activating);
            for (int instanceID : activating)
                byValue[static_cast<LinkAsset*>(m_Manager->FindActivatingObject(instanceID))->m_Value].push_back(
                    static_cast<LinkAsset*>(m_Manager->FindActivatingObject(instanceID)));
            ObjectPtrArray registered;
            FindObjectsOfClass(LinkAsset::kClassID, registered, false);
            for (Object* object : registered)
                byValue[static_cast<LinkAsset*>(object)->m_Value].push_back(static_cast<LinkAsset*>(object));
            EXPECT_EQ(byValue.size(), test.stored.size());
            bool oneEach = true;
            for (int64_t pathID : test.stored) {
                const std::vector<LinkAsset*>& objects = byValue[static_cast<int32_t>(pathID)];
                EXPECT_EQ(objects.size(), 1u) << "path ID " << pathID;
                oneEach = oneEach && objects.size() == 1;
                for (LinkAsset* object : objects)
                    EXPECT_EQ(object->m_BackgroundAwakes, 1) << "path ID " << pathID;
            }
            if (oneEach) {
                if (const int32_t integrated = test.integrateWhileReading.second) {
                    LinkAsset* object = byValue[integrated][0];
                    EXPECT_EQ(FindObjectInInstanceIDMap(object->GetInstanceID()), object);
                }
                for (const auto& [from, to] : test.links)
                    EXPECT_EQ(byValue[static_cast<int32_t>(from)][0]->m_Link, byValue[static_cast<int32_t>(to)][0])
                        << "link " << from << " to " << to;
            }

            m_Manager->IntegrateAllActivating();
            DeleteRegisteredObjects();
        }
    }
}

TEST_F(AssetFileManagerLoading, DestroyingTheManagerUndoesItsSeams)
{
    EXPECT_EQ(GetObjectPersistence(), m_Manager);
    EXPECT_NE(InstalledFileReferenceMapping(), nullptr);
    EXPECT_NE(FindConverter("int", "float"), nullptr);
    DestroyAssetFileManager();
    EXPECT_EQ(GetAssetFileManager(), nullptr);
    EXPECT_EQ(GetObjectPersistence(), nullptr);
    EXPECT_EQ(InstalledFileReferenceMapping(), nullptr);
    EXPECT_EQ(FindConverter("int", "float"), nullptr);
    m_Manager = CreateAssetFileManager();
}
