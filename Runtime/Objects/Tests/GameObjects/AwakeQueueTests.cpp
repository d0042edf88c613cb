#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <string>
#include <vector>

using AwakeQueue = GameObjectTest;

TEST_F(AwakeQueue, ClassesGoToTheirBuckets)
{
    // Stand-ins for the classes with buckets of their own; the class tree is what counts.
    RegisterObjectClass(50, 2, "Rigidbody2D", 8, nullptr, false, false);
    RegisterObjectClass(53, 8, "Collider2D", 8, nullptr, true, false);
    RegisterObjectClass(54, 2, "Rigidbody", 8, nullptr, false, false);
    RegisterObjectClass(58, 53, "CircleCollider2D", 8, nullptr, false, false);
    RegisterObjectClass(95, 8, "Animator", 8, nullptr, false, false);
    RegisterObjectClass(156, 130, "TerrainData", 8, nullptr, false, false);
    RegisterObjectClass(223, 8, "Canvas", 8, nullptr, false, false);
    RegisterAllClasses();

    const std::pair<int, int> cases[] = {
        {5, 0},  {9, 0},  {156, 1}, {150, 2}, {18, 2}, {223, 3}, {224, 4}, {50, 5},  {54, 5},
        {53, 6}, {58, 6}, {1, 7},   {4, 7},   {25, 7}, {75, 7},  {95, 8},  {114, 9},
    };
    for (const auto& [classID, bucket] : cases)
        EXPECT_EQ(AwakeFromLoadQueue::BucketForClass(classID), bucket) << classID;
}

TEST_F(AwakeQueue, ScriptsWakeByExecutionOrderThenNewestFirstAndMissingObjectsAreSkipped)
{
    GameObject* gameObject = CreateGameObject("Queue", nullptr, false);
    std::vector<TestScriptBehaviour*> scripts;
    for (int index = 0; index < 4; ++index)
        scripts.push_back(AddComponent<TestScriptBehaviour>(gameObject));
    m_Scripting.methods[scripts[0]].executionOrder = 10;
    m_Scripting.methods[scripts[1]].executionOrder = -3;
    m_Scripting.methods[scripts[2]].executionOrder = 0;
    m_Scripting.methods[scripts[3]].executionOrder = 0;
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    TestRenderer* doomed = AddComponent<TestRenderer>(gameObject);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Component* component :
         {static_cast<Component*>(scripts[0]), static_cast<Component*>(scripts[1]), static_cast<Component*>(scripts[2]),
          static_cast<Component*>(scripts[3]), static_cast<Component*>(renderer), static_cast<Component*>(doomed)})
        queue.Add(*component);
    EXPECT_EQ(queue.GetCount(), 6u);

    gameObject->RemoveComponentAtIndex(static_cast<size_t>(gameObject->GetComponentIndex(doomed)));
    DeleteObject(doomed);
    gGameObjectLog.clear();
    queue.AwakeFromLoad(kAwakeActivation, false);

    const std::string script = "Queue.MonoBehaviour:awake 8";
    EXPECT_EQ(gGameObjectLog, (std::vector<std::string>{"Queue.Renderer:awake 8", script, script, script, script}));
    const AwakeFromLoadQueue::Bucket& sorted = queue.GetBucket(9);
    ASSERT_EQ(sorted.size(), 4u);
    // -3, then the two 0s by descending instance ID (run-time IDs count down: the older one first), then 10.
    EXPECT_GT(scripts[2]->GetInstanceID(), scripts[3]->GetInstanceID());
    EXPECT_EQ(sorted[0].object, scripts[1]);
    EXPECT_EQ(sorted[1].object, scripts[2]);
    EXPECT_EQ(sorted[2].object, scripts[3]);
    EXPECT_EQ(sorted[3].object, scripts[0]);
}

TEST_F(AwakeQueue, ConsistencyChecksAllRunBeforeTheFirstAwake)
{
    GameObject* gameObject = CreateGameObject("Checked", nullptr, false);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*AddComponent<TestRenderer>(gameObject));
    queue.Add(*AddComponent<TestScriptBehaviour>(gameObject));
    gGameObjectLog.clear();
    queue.AwakeFromLoad(3, true);
    EXPECT_EQ(gGameObjectLog, (std::vector<std::string>{"Checked.Renderer:check", "Checked.MonoBehaviour:check",
                                                        "Checked.Renderer:awake 3", "Checked.MonoBehaviour:awake 3"}));
}
