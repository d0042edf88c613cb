#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <map>
#include <string>

namespace {
std::vector<std::string> gAwakeLog;
std::map<int, int> gExecutionOrders;

const char* AwakeClassName(int classID)
{
    switch (classID) {
    case 50:
        return "Rigidbody2D";
    case 53:
        return "Collider2D";
    case 54:
        return "Rigidbody";
    case 61:
        return "BoxCollider2D";
    case 95:
        return "Animator";
    case 114:
        return "MonoBehaviour";
    case 156:
        return "TerrainData";
    case 223:
        return "Canvas";
    default:
        return "Unknown";
    }
}

// Logs "<class name>:<event>" for consistency checks and awakening.
template <int ID, typename Base> class AwakeRecorder : public Base
{
public:
    static constexpr int kClassID = ID;
    AwakeRecorder(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
    void AwakeAfterLoad(int mode) override
    {
        gAwakeLog.push_back(std::string(AwakeClassName(ID)) + ":" + std::to_string(mode) + ":" +
                            std::to_string(this->GetInstanceID()));
    }
    void CheckConsistency() override { gAwakeLog.push_back(std::string(AwakeClassName(ID)) + ":check"); }
    static void RegisterClass() { RegisterDerivedClass<AwakeRecorder, Base>(AwakeClassName(ID), false); }
};

using Rigidbody2D = AwakeRecorder<50, TestComponent>;
using Collider2D = AwakeRecorder<53, TestComponent>;
using Rigidbody = AwakeRecorder<54, TestComponent>;
using BoxCollider2D = AwakeRecorder<61, Collider2D>;
using Animator = AwakeRecorder<95, TestBehaviour>;
using MonoBehaviour = AwakeRecorder<114, TestBehaviour>;
using TerrainData = AwakeRecorder<156, NamedObject>;
using Canvas = AwakeRecorder<223, TestBehaviour>;

int ExecutionOrderOf(Object& behaviour)
{
    auto found = gExecutionOrders.find(behaviour.GetInstanceID());
    return found == gExecutionOrders.end() ? 0 : found->second;
}

class AwakeQueue : public SerializeTest
{
protected:
    void SetUp() override
    {
        gAwakeLog.clear();
        gExecutionOrders.clear();
        Record<Rigidbody2D>();
        Record<Collider2D>();
        Record<Rigidbody>();
        Record<BoxCollider2D>();
        Record<Animator>();
        Record<MonoBehaviour>();
        Record<TerrainData>();
        Record<Canvas>();
        SerializeTest::SetUp();
        AwakeFromLoadQueue::SetExecutionOrderGetter(&ExecutionOrderOf);
    }
    void TearDown() override
    {
        AwakeFromLoadQueue::SetExecutionOrderGetter(nullptr);
        SerializeTest::TearDown();
    }
    template <typename T> static void Record()
    {
        RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr, nullptr);
    }
};

std::string Entry(const char* name, int mode, Object* object)
{
    return std::string(name) + ":" + std::to_string(mode) + ":" + std::to_string(object->GetInstanceID());
}
} // namespace

TEST_F(AwakeQueue, ClassesFallIntoTheirBuckets)
{
    struct Case
    {
        int classID;
        int bucket;
    };
    const Case cases[] = {
        {114, 9}, {156, 1}, {95, 8}, {54, 5}, {50, 5}, {53, 6},  {61, 6},  {223, 3}, {224, 4},
        {1, 7},   {4, 7},   {2, 7},  {5, 0},  {29, 0}, {150, 2}, {310, 2}, {0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::BucketOfClass(c.classID), c.bucket) << c.classID;
}

TEST_F(AwakeQueue, WakesBucketByBucketWithScriptsInExecutionOrder)
{
    // Objects made the way a load makes them: file instance IDs, not yet registered.
    int nextID = 2;
    auto make = [&nextID](int classID) {
        Object* object = ProduceObject(classID, nextID, kMemBaseObject, ObjectCreationMode::LoadingThread);
        nextID += 2;
        return object;
    };
    Object* lateScript = make(114);
    Object* collider = make(61);
    Object* earlyScript = make(114);
    Object* transform = make(4);
    Object* rectTransform = make(224);
    Object* canvas = make(223);
    Object* body = make(54);
    Object* terrain = make(156);
    Object* manager = make(5);
    Object* animator = make(95);
    Object* tiedLow = make(114);
    Object* tiedHigh = make(114);
    gExecutionOrders[earlyScript->GetInstanceID()] = -100;
    gExecutionOrders[lateScript->GetInstanceID()] = 50;

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    for (Object* object : {lateScript, collider, earlyScript, transform, rectTransform, canvas, body, terrain, manager,
                           animator, tiedLow, tiedHigh})
        queue.Add(object);
    queue.Add(nullptr);
    EXPECT_EQ(queue.GetBucket(2).size(), 1u);
    EXPECT_EQ(queue.GetBucket(2)[0].instanceID, 0);

    EXPECT_EQ(FindObjectInInstanceIDMap(body->GetInstanceID()), nullptr);
    queue.RegisterAllObjects();
    EXPECT_EQ(FindObjectInInstanceIDMap(body->GetInstanceID()), body);
    EXPECT_EQ(FindObjectInInstanceIDMap(manager->GetInstanceID()), manager);

    queue.AwakeAll(5, false);
    EXPECT_EQ(gAwakeLog, (std::vector<std::string>{
                             Entry("TerrainData", 5, terrain),
                             Entry("Canvas", 5, canvas),
                             Entry("Rigidbody", 5, body),
                             Entry("BoxCollider2D", 5, collider),
                             Entry("Animator", 5, animator),
                             Entry("MonoBehaviour", 5, earlyScript),
                             Entry("MonoBehaviour", 5, tiedHigh),
                             Entry("MonoBehaviour", 5, tiedLow),
                             Entry("MonoBehaviour", 5, lateScript),
                         }));
    queue.Clear();
    EXPECT_TRUE(queue.GetBucket(9).empty());
}

TEST_F(AwakeQueue, ConsistencyChecksPrecedeEachBucketsAwakeningAndGoneObjectsAreSkipped)
{
    Object* first = ProduceObject(54, 0, kMemBaseObject, ObjectCreationMode::Default);
    Object* second = ProduceObject(54, 0, kMemBaseObject, ObjectCreationMode::Default);
    Object* gone = ProduceObject(50, 0, kMemBaseObject, ObjectCreationMode::Default);
    Object* script = ProduceObject(114, 0, kMemBaseObject, ObjectCreationMode::Default);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : {first, second, gone, script})
        queue.Add(object);
    DeleteObject(gone);

    queue.AwakeAll(0, true);
    EXPECT_EQ(gAwakeLog, (std::vector<std::string>{
                             "Rigidbody:check",
                             "Rigidbody:check",
                             Entry("Rigidbody", 0, first),
                             Entry("Rigidbody", 0, second),
                             "MonoBehaviour:check",
                             Entry("MonoBehaviour", 0, script),
                         }));

    // Sorted by ascending instance ID (run-time IDs count down), awakened with mode 3.
    gAwakeLog.clear();
    queue.AwakeAfterLoadSortedByID();
    EXPECT_EQ(gAwakeLog, (std::vector<std::string>{
                             Entry("Rigidbody", 3, second),
                             Entry("Rigidbody", 3, first),
                             Entry("MonoBehaviour", 3, script),
                         }));
}
