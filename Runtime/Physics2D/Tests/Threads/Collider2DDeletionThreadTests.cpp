#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Tests/Support/WorkerDeletionCount.h"
#include "Runtime/Physics2D/Tests/Effectors/Effector2DSupport.h"

namespace {
using Collider2DDeletionThreadTest = Effector2DTest;

// Destroyed objects' destructors run on the deletion worker while the main thread goes on creating, destroying
// and stepping: a collider must have let go of its effector and the manager's records before then (the thread
// flavour reports the worker reading the registry or the contact lists otherwise).
TEST_F(Collider2DDeletionThreadTest, CollidersDestroyedOnTheWorkerLeaveTheWorldToTheMainThread)
{
    WorkerDeletionCount onWorker(Collider2D::kClassID);
    StartBatchDeleteWorker();
    AreaEffector2D& kept = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(10, 0, 0), Vector2f(4, 4));
    for (int round = 0; round < 4; ++round) {
        AreaEffector2D& zone = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4));
        Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
        Rigidbody2D& visitor = MakeCrate("Visitor", Vector3f(10, 0, 0));
        Steps(2);
        ASSERT_EQ(zone.GetContacts().size(), 1u);
        DestroyObjectWithChecks(&zone.GetGameObject());
        DestroyObjectWithChecks(&visitor.GetGameObject());
        MakeObject("Late", Vector3f(20, 0, 0), "BoxCollider2D");
        Steps(2);
        EXPECT_TRUE(kept.GetContacts().empty());
        DestroyObjectWithChecks(&crate.GetGameObject());
    }
    StopBatchDeleteWorker();
    EXPECT_GE(onWorker.Get(), 8);
}
} // namespace
