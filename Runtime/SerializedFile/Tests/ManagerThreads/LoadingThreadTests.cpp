#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <map>
#include <thread>

// A thread plays the loading thread (batch reads under the manager lock) while the main thread asks for the same
// objects: each is either integrated alone once read, or read by the main thread itself before the batch gets
// to it. Either way every object exists once and is awakened once, on the main thread.
using LoadingThread = AssetFileManagerTest;

TEST_F(LoadingThread, BatchReadsAndMainThreadLoadsMeetWithoutDuplicates)
{
    constexpr int kObjectCount = 200;
    constexpr int kRounds = 4;
    std::vector<int32_t> values;
    for (int value = 0; value < kObjectCount; ++value)
        values.push_back(value);

    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "batch" + std::to_string(round) + ".assets";
        WriteAssets(name, values);
        std::vector<int> ids;
        for (int64_t pathID = 1; pathID <= kObjectCount; ++pathID)
            ids.push_back(IDOf(name.c_str(), pathID));
        g_AwakeLog.clear();

        float progress = 0;
        std::thread loader([&] {
            ProgressTracker tracker;
            tracker.output = &progress;
            tracker.total = kObjectCount;
            m_Manager->LoadObjectList(ids.data(), kObjectCount, &tracker);
        });
        // From the far end first, so that some objects are asked for before the batch reaches them.
        for (auto id = ids.rbegin(); id != ids.rend(); ++id)
            EXPECT_NE(LoadObjectByInstanceID(*id), nullptr);
        loader.join();
        m_Manager->IntegrateAllActivating();

        EXPECT_EQ(progress, 1.0f);
        EXPECT_EQ(m_Manager->GetActivationCount(), 0u);
        std::map<int, int> awakes;
        for (const AwakeRecord& record : g_AwakeLog) {
            EXPECT_EQ(record.mode, 3);
            ++awakes[record.instanceID];
        }
        for (int index = 0; index < kObjectCount; ++index) {
            LinkAsset* object = static_cast<LinkAsset*>(FindObjectInInstanceIDMap(ids[index]));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->m_Value, index);
            EXPECT_EQ(object->m_BackgroundAwakes, 1);
            EXPECT_EQ(awakes[ids[index]], 1) << "object " << index;
        }
    }
}
