#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <string>
#include <vector>

namespace awake_queue_tests {

namespace {
// Logs "-.<class name>:check" and "-.<class name>:awake <mode>", as the fixture's script behaviour does
// for an object without a game object.
template <int ID, typename Base> class AwakeRecorder : public Base
{
public:
    static constexpr int kClassID = ID;
    AwakeRecorder(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
    void AwakeAfterLoad(int mode) override
    {
        g_GameObjectLog.push_back(std::string("-.") + GetClassName(*this) + ":awake " + std::to_string(mode));
    }
    void CheckConsistency() override { g_GameObjectLog.push_back(std::string("-.") + GetClassName(*this) + ":check"); }
};

using Rigidbody2D = AwakeRecorder<50, Component>;
using Collider2D = AwakeRecorder<53, Component>;
using Rigidbody = AwakeRecorder<54, Component>;
using BoxCollider2D = AwakeRecorder<61, Collider2D>;
using Animator = AwakeRecorder<95, Component>;
using TerrainData = AwakeRecorder<156, NamedObject>;
using Canvas = AwakeRecorder<223, Component>;
using AudioManager = AwakeRecorder<11, GlobalGameManager>;

// Takes its victim out of the registry when woken, as one object's awake may destroy another of its load. The
// victim's memory stays, so that waking it anyway would show in the log.
class Destroyer : public AwakeRecorder<96, NamedObject>
{
public:
    using AwakeRecorder::AwakeRecorder;
    void AwakeAfterLoad(int mode) override
    {
        AwakeRecorder::AwakeAfterLoad(mode);
        if (s_Victim)
            RemoveFromInstanceIDMap(s_Victim);
    }
    static inline Object* s_Victim = nullptr;
};

class AwakeQueue : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        RegisterRecordingClass<Rigidbody2D>("Rigidbody2D", Component::kClassID);
        RegisterRecordingClass<Collider2D>("Collider2D", Component::kClassID);
        RegisterRecordingClass<Rigidbody>("Rigidbody", Component::kClassID);
        RegisterRecordingClass<BoxCollider2D>("BoxCollider2D", Collider2D::kClassID);
        RegisterRecordingClass<Animator>("Animator", Component::kClassID);
        RegisterRecordingClass<TerrainData>("TerrainData", NamedObject::kClassID);
        RegisterRecordingClass<Canvas>("Canvas", Component::kClassID);
        RegisterRecordingClass<AudioManager>("AudioManager", GlobalGameManager::kClassID);
        RegisterRecordingClass<Destroyer>("Destroyer", NamedObject::kClassID);
        RegisterAllClasses();
        g_GameObjectLog.clear();
    }

    // Made the way a load makes objects: file instance IDs, not yet in the instance-ID map.
    Object* MakeLoaded(int classID)
    {
        Object* object = ProduceObject(classID, m_NextFileID, kMemBaseObject, ObjectCreationMode::LoadingThread);
        m_NextFileID += 2;
        return object;
    }

    int m_NextFileID = 2;
};
} // namespace

TEST_F(AwakeQueue, ClassesFallIntoTheirBuckets)
{
    struct Case
    {
        int classID;
        int bucket;
    };
    const Case cases[] = {
        {5, 0},  {9, 0},  {11, 0}, {29, 0}, {156, 1}, {150, 2}, {18, 2}, {0, 2},  {223, 3}, {224, 4}, {50, 5},
        {54, 5}, {53, 6}, {61, 6}, {1, 7},  {2, 7},   {4, 7},   {25, 7}, {75, 7}, {95, 8},  {114, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::BucketOfClass(c.classID), c.bucket) << c.classID;
}

TEST_F(AwakeQueue, LoadedGroupIsPublishedAtOnceAndWokenBucketByBucketWithScriptsInExecutionOrder)
{
    Object* lateScript = MakeLoaded(114);
    Object* collider = MakeLoaded(61);
    Object* earlyScript = MakeLoaded(114);
    Object* transform = MakeLoaded(4);
    Object* canvas = MakeLoaded(223);
    Object* body = MakeLoaded(54);
    Object* terrain = MakeLoaded(156);
    Object* manager = MakeLoaded(11);
    Object* animator = MakeLoaded(95);
    Object* tiedOlder = MakeLoaded(114);
    Object* tiedNewer = MakeLoaded(114);
    m_Scripting.methods[earlyScript].executionOrder = -100;
    m_Scripting.methods[lateScript].executionOrder = 50;

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object :
         {lateScript, collider, earlyScript, transform, canvas, body, terrain, manager, animator, tiedOlder, tiedNewer})
        queue.Add(object);
    queue.Add(nullptr);
    EXPECT_EQ(queue.GetCount(), 12u);
    ASSERT_EQ(queue.GetBucket(2).size(), 1u);
    EXPECT_EQ(queue.GetBucket(2)[0].instanceID, 0);

    EXPECT_EQ(FindObjectInInstanceIDMap(body->GetInstanceID()), nullptr);
    queue.RegisterAllObjects();
    EXPECT_EQ(FindObjectInInstanceIDMap(body->GetInstanceID()), body);
    EXPECT_EQ(FindObjectInInstanceIDMap(manager->GetInstanceID()), manager);

    queue.AwakeAll(5, false);
    const std::string script = "-.MonoBehaviour:awake 5";
    EXPECT_EQ(g_GameObjectLog,
              (std::vector<std::string>{"-.AudioManager:awake 5", "-.TerrainData:awake 5", "-.Canvas:awake 5",
                                        "-.Rigidbody:awake 5", "-.BoxCollider2D:awake 5", "-.Animator:awake 5", script,
                                        script, script, script}));
    // -100, then the two 0s by descending instance ID (file IDs count up: the newer one first), then 50.
    const AwakeFromLoadQueue::Bucket& scripts = queue.GetBucket(9);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].object, earlyScript);
    EXPECT_EQ(scripts[1].object, tiedNewer);
    EXPECT_EQ(scripts[2].object, tiedOlder);
    EXPECT_EQ(scripts[3].object, lateScript);

    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(AwakeQueue, ConsistencyChecksPrecedeEachBucketsAwakeningAndGoneObjectsAreSkipped)
{
    Object* first = Produce<Rigidbody>();
    Object* second = Produce<Rigidbody>();
    Object* gone = Produce<Rigidbody2D>();
    Object* script = Produce<TestScriptBehaviour>();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : {first, second, gone, script})
        queue.Add(object);
    DeleteObject(gone);

    queue.AwakeAll(0, true);
    EXPECT_EQ(g_GameObjectLog,
              (std::vector<std::string>{"-.Rigidbody:check", "-.Rigidbody:check", "-.Rigidbody:awake 0",
                                        "-.Rigidbody:awake 0", "-.MonoBehaviour:check", "-.MonoBehaviour:awake 0"}));

    // Sorted by ascending instance ID (run-time IDs count down), woken with mode 3.
    g_GameObjectLog.clear();
    queue.AwakeAfterLoadSortedByID(false);
    EXPECT_EQ(g_GameObjectLog,
              (std::vector<std::string>{"-.Rigidbody:awake 3", "-.Rigidbody:awake 3", "-.MonoBehaviour:awake 3"}));
    ASSERT_EQ(queue.GetBucket(5).size(), 3u);
    EXPECT_EQ(queue.GetBucket(5)[1].object, second);
    EXPECT_EQ(queue.GetBucket(5)[2].object, first);
}

TEST_F(AwakeQueue, AddAllQueuesAsAddDoesWithEachBucketGrownToItsShare)
{
    const std::vector<Object*> objects = {MakeLoaded(114), MakeLoaded(4),   nullptr,         MakeLoaded(54),
                                          MakeLoaded(114), MakeLoaded(223), MakeLoaded(156), MakeLoaded(4)};
    AwakeFromLoadQueue oneByOne(kMemTempAlloc);
    AwakeFromLoadQueue batched(kMemTempAlloc);
    const auto expectSameQueues = [&] {
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket) {
            const AwakeFromLoadQueue::Bucket& expected = oneByOne.GetBucket(bucket);
            const AwakeFromLoadQueue::Bucket& actual = batched.GetBucket(bucket);
            ASSERT_EQ(actual.size(), expected.size()) << bucket;
            for (size_t index = 0; index < expected.size(); ++index) {
                EXPECT_EQ(actual[index].object, expected[index].object) << bucket;
                EXPECT_EQ(actual[index].instanceID, expected[index].instanceID) << bucket;
                EXPECT_EQ(actual[index].classID, expected[index].classID) << bucket;
            }
        }
    };

    for (Object* object : objects)
        oneByOne.Add(object);
    batched.AddAll(objects.data(), objects.size());
    expectSameQueues();
    // Into an empty queue, each bucket takes room for its own objects only, not for the whole batch.
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        EXPECT_EQ(batched.GetBucket(bucket).capacity(), batched.GetBucket(bucket).size()) << bucket;

    // A second batch goes after the first.
    oneByOne.Add(objects[1]);
    oneByOne.Add(objects[0]);
    Object* const again[] = {objects[1], objects[0]};
    batched.AddAll(again, 2);
    expectSameQueues();
    EXPECT_EQ(batched.GetCount(), objects.size() + 2);

    for (Object* object : objects)
        if (object)
            DestroyUnregisteredObject(object);
}

// A registered group is woken in passes; each object is still the one the instance-ID map holds at its turn,
// whatever happened to the map after the group was registered.
TEST_F(AwakeQueue, RegisteredGroupIsWokenAsTheMapHoldsItAtEachTurn)
{
    enum class Meddling
    {
        None,
        DestroyedByAnEarlierAwake,
        ReplacedAfterRegistering,
        QueuedAfterRegisteringUnregistered,
    };
    struct Case
    {
        Meddling meddling;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {Meddling::None, {"-.Destroyer:awake 3", "-.Rigidbody:awake 3", "-.Rigidbody:awake 3"}},
        {Meddling::DestroyedByAnEarlierAwake, {"-.Destroyer:awake 3", "-.Rigidbody:awake 3"}},
        {Meddling::ReplacedAfterRegistering, {"-.Destroyer:awake 3", "-.Rigidbody:awake 3", "-.Animator:awake 3"}},
        {Meddling::QueuedAfterRegisteringUnregistered,
         {"-.Destroyer:awake 3", "-.Rigidbody:awake 3", "-.Rigidbody:awake 3"}},
    };
    for (const Case& c : cases) {
        Object* destroyer = MakeLoaded(Destroyer::kClassID);
        Object* kept = MakeLoaded(Rigidbody::kClassID);
        Object* meddled = MakeLoaded(Rigidbody::kClassID);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : {destroyer, kept, meddled})
            queue.Add(object);
        queue.RegisterAllObjects();

        Object* replacement = nullptr;
        if (c.meddling == Meddling::DestroyedByAnEarlierAwake)
            Destroyer::s_Victim = meddled;
        if (c.meddling == Meddling::ReplacedAfterRegistering) {
            replacement = ProduceObject(Animator::kClassID, meddled->GetInstanceID(), kMemBaseObject,
                                        ObjectCreationMode::LoadingThread);
            InsertIntoInstanceIDMap(replacement);
        }
        Object* unregistered = nullptr;
        if (c.meddling == Meddling::QueuedAfterRegisteringUnregistered) {
            unregistered = MakeLoaded(Canvas::kClassID);
            queue.Add(unregistered);
        }

        g_GameObjectLog.clear();
        queue.AwakeAfterLoadSortedByID(false);
        EXPECT_EQ(g_GameObjectLog, c.log) << static_cast<int>(c.meddling);

        Destroyer::s_Victim = nullptr;
        // The replacement first: it holds the ID the replaced object would otherwise take out of the map.
        for (Object* object : {destroyer, kept, replacement, meddled})
            if (object)
                DeleteObject(object);
        if (unregistered)
            DeleteObject(unregistered);
    }
}

} // namespace awake_queue_tests
