#include "Runtime/Objects/Tests/Support/ComponentFixture.h"

#include <gmock/gmock.h>

#include <mutex>
#include <thread>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {
// What the deleting thread saw of each batch: its slots, in order.
struct BatchRecord
{
    std::mutex lock;
    std::vector<std::vector<Object*>> batches;
    std::atomic<bool> holdFirstBatch{false};
    std::atomic<bool> firstBatchHeld{false};

    static void Observe(void* userData, Object* const* slots, int count)
    {
        auto* record = static_cast<BatchRecord*>(userData);
        if (record->holdFirstBatch.exchange(false)) {
            record->firstBatchHeld = true;
            while (record->firstBatchHeld.load())
                std::this_thread::yield();
        }
        std::lock_guard<std::mutex> guard(record->lock);
        record->batches.emplace_back(slots, slots + count);
    }

    std::vector<Object*> Flattened()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Object*> all;
        for (const std::vector<Object*>& batch : batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    std::vector<std::pair<size_t, size_t>> SizesAndUsed()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::pair<size_t, size_t>> sizes;
        for (const std::vector<Object*>& batch : batches)
            sizes.emplace_back(batch.size(), batch.size() - std::count(batch.begin(), batch.end(), nullptr));
        return sizes;
    }
};

class BatchDeleteTest : public ComponentTest
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        SetDeleteBatchObserver(&BatchRecord::Observe, &m_Record);
        StartBatchDeleteWorker();
    }
    void TearDown() override
    {
        StopBatchDeleteWorker();
        SetDeleteBatchObserver(nullptr, nullptr);
        ComponentTest::TearDown();
    }

    // The game object's components in list order, then the game object.
    static std::vector<Object*> Members(GameObject& gameObject)
    {
        std::vector<Object*> members;
        for (size_t index = 0; index < gameObject.GetComponentCount(); ++index)
            members.push_back(&gameObject.GetComponentAtIndex(index));
        members.push_back(&gameObject);
        return members;
    }

    static std::vector<int> InstanceIDs(const std::vector<Object*>& objects)
    {
        std::vector<int> ids;
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    BatchRecord m_Record;
};

std::vector<Object*> Joined(std::initializer_list<std::vector<Object*>> parts)
{
    std::vector<Object*> joined;
    for (const std::vector<Object*>& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}
} // namespace

TEST_F(BatchDeleteTest, HierarchyLeavesTheRegistryAtOnceAndIsDestroyedDeepestFirstOnTheWorker)
{
    GameObject* root = CreateGameObject("Root");
    GameObject* first = CreateGameObject("First", root);
    GameObject* deep = CreateGameObject("Deep", first);
    GameObject* second = CreateGameObject("Second", root);
    ASSERT_NE(AddComponent(*deep, 82, nullptr), nullptr);
    ASSERT_NE(AddComponent(*second, 102, nullptr), nullptr);
    ASSERT_NE(AddComponent(*root, 54, nullptr), nullptr);
    const std::vector<Object*> expected = Joined({Members(*deep), Members(*first), Members(*second), Members(*root)});
    const std::vector<int> ids = InstanceIDs(expected);

    DestroyGameObjectHierarchy(*root);
    for (int id : ids)
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr) << id;
    StopBatchDeleteWorker();

    std::vector<Object*> seen = m_Record.Flattened();
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(g_ComponentDestructorsOnDeletionThread.load(), 4);
    EXPECT_EQ(g_ComponentDestructorsElsewhere.load(), 0);
}

TEST_F(BatchDeleteTest, HierarchyLargerThanOneBatchContinuesInFullSizedBatches)
{
    // 150 game objects with their transforms: 300 objects.
    GameObject* root = CreateGameObject("Root");
    for (int index = 0; index < 149; ++index)
        CreateGameObject("Child", root);
    DestroyGameObjectHierarchy(*root);
    StopBatchDeleteWorker();
    EXPECT_THAT(m_Record.SizesAndUsed(), ElementsAre(std::make_pair(256u, 256u), std::make_pair(256u, 44u)));
    // Unused slots are null and come last.
    std::vector<Object*> all = m_Record.Flattened();
    EXPECT_EQ(std::count(all.begin() + 300, all.end(), nullptr), 212);
}

TEST_F(BatchDeleteTest, IdListIsSplitIntoBatchesAndUnloadedIdsLeaveNullSlots)
{
    std::vector<int> ids;
    std::vector<Object*> objects;
    for (int index = 0; index < 600; ++index) {
        Object* object = Produce<TestPreloadData>();
        objects.push_back(object);
        ids.push_back(object->GetInstanceID());
    }
    // Unloaded: deleted already, and an ID nothing ever had. A repeated ID is destroyed once.
    DeleteObject(objects[10]);
    objects[10] = nullptr;
    ids[300] = 123456;
    objects[300] = nullptr;
    ids[599] = ids[598];
    objects[599] = nullptr;

    DeleteObjectsInBatches(ids.data(), static_cast<int>(ids.size()));
    for (int id : ids)
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    StopBatchDeleteWorker();
    EXPECT_THAT(m_Record.SizesAndUsed(),
                ElementsAre(std::make_pair(256u, 255u), std::make_pair(256u, 255u), std::make_pair(88u, 87u)));
    EXPECT_EQ(m_Record.Flattened(), objects);
}

TEST_F(BatchDeleteTest, StoppingTheWorkerDestroysEveryQueuedBatchFirst)
{
    m_Record.holdFirstBatch = true;
    std::vector<int> ids;
    for (int index = 0; index < 3 * kDeleteBatchCapacity; ++index)
        ids.push_back(Produce<TestPreloadData>()->GetInstanceID());
    DeleteObjectsInBatches(ids.data(), kDeleteBatchCapacity);
    while (!m_Record.firstBatchHeld.load())
        std::this_thread::yield();
    // The worker is busy with the first batch while two more wait in the stream.
    DeleteObjectsInBatches(ids.data() + kDeleteBatchCapacity, 2 * kDeleteBatchCapacity);
    m_Record.firstBatchHeld = false;
    StopBatchDeleteWorker();
    EXPECT_FALSE(IsBatchDeleteWorkerRunning());
    EXPECT_THAT(m_Record.SizesAndUsed(),
                ElementsAre(std::make_pair(256u, 256u), std::make_pair(256u, 256u), std::make_pair(256u, 256u)));
}

// A flush returns only after the worker has destroyed what came before it, and the worker keeps running.
TEST_F(BatchDeleteTest, FlushingWaitsForEveryEarlierBatchAndLeavesTheWorkerRunning)
{
    m_Record.holdFirstBatch = true;
    GameObject* root = CreateGameObject("Root");
    ASSERT_NE(AddComponent(*root, 82, nullptr), nullptr);
    DestroyGameObjectHierarchy(*root);
    while (!m_Record.firstBatchHeld.load())
        std::this_thread::yield();
    GameObject* second = CreateGameObject("Second");
    ASSERT_NE(AddComponent(*second, 82, nullptr), nullptr);
    DestroyGameObjectHierarchy(*second);
    // The worker is held inside the first batch until well after the flush has begun.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_Record.firstBatchHeld = false;
    });
    FlushBatchDeleteWorker();
    EXPECT_EQ(g_ComponentDestructorsOnDeletionThread.load(), 2);
    release.join();
    EXPECT_TRUE(IsBatchDeleteWorkerRunning());

    GameObject* third = CreateGameObject("Third");
    ASSERT_NE(AddComponent(*third, 82, nullptr), nullptr);
    DestroyGameObjectHierarchy(*third);
    FlushBatchDeleteWorker();
    EXPECT_EQ(g_ComponentDestructorsOnDeletionThread.load(), 3);
}

TEST_F(BatchDeleteTest, HierarchiesGoWhileTheMainThreadKeepsChangingTheListsTheirMembersLeft)
{
    // Destructors on the worker must not touch the active-object lists, the update lists or a scene's root
    // list, which the main thread changes meanwhile through other members.
    TransformRootNode sceneRoots;
    sceneRoots.previous = sceneRoots.next = &sceneRoots;
    std::vector<GameObject*> others;
    for (int index = 0; index < 8; ++index) {
        GameObject* other = CreateGameObject("Other");
        ASSERT_NE(AddComponent(*other, 82, nullptr), nullptr);
        others.push_back(other);
    }
    for (int round = 0; round < 40; ++round) {
        GameObject* root = CreateGameObject("Root");
        root->QueryTransform()->JoinSceneRoots(sceneRoots, nullptr);
        for (int index = 0; index < 20; ++index) {
            GameObject* member = CreateGameObject("Member", root);
            ASSERT_NE(AddComponent(*member, 82, nullptr), nullptr);
        }
        DestroyGameObjectHierarchy(*root);
        for (GameObject* other : others) {
            other->SetActive(round % 2 == 0);
            Transform* transform = other->QueryTransform();
            if (transform->IsInSceneRoots())
                transform->LeaveSceneRoots();
            else
                transform->JoinSceneRoots(sceneRoots, nullptr);
        }
    }
    StopBatchDeleteWorker();
    EXPECT_EQ(g_ComponentDestructorsOnDeletionThread.load(), 40 * 20);
    for (GameObject* other : others)
        other->QueryTransform()->LeaveSceneRoots();
    EXPECT_EQ(sceneRoots.next, &sceneRoots);
}
