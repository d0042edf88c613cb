#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

using ObjectCreationThreads = ObjectModelTest;

TEST_F(ObjectCreationThreads, ConcurrentCreationAndDeletionKeepIDsUniqueAndTheMapConsistent)
{
    constexpr int kThreadCount = 4;
    constexpr int kObjectsPerThread = 2000;
    std::vector<std::vector<int>> issued(kThreadCount);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreadCount; ++thread) {
        threads.emplace_back([thread, &issued] {
            std::vector<Object*> mine;
            for (int index = 0; index < kObjectsPerThread; ++index) {
                Object* object =
                    ProduceObject(EditorExtension::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
                issued[thread].push_back(object->GetInstanceID());
                mine.push_back(object);
                // Threads other than the main one look objects up under the lock.
                EXPECT_EQ(InstanceIDToObjectThreadSafe(object->GetInstanceID(), true), object);
                if (index % 2 == 0) {
                    DeleteObject(mine.back());
                    mine.pop_back();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<int> unique;
    for (const std::vector<int>& ids : issued)
        unique.insert(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreadCount * kObjectsPerThread));
    EXPECT_TRUE(std::all_of(unique.begin(), unique.end(), [](int id) { return id <= -12 && id % 2 == 0; }));
    EXPECT_EQ(*unique.begin(), -10 - 2 * kThreadCount * kObjectsPerThread);
    EXPECT_EQ(InstanceIDMap::GetObjectCount(), static_cast<size_t>(kThreadCount * kObjectsPerThread / 2));
}
