#include "Runtime/Audio/Tests/Support/SoundFixture.h"
#include "Runtime/Objects/Tests/Support/WorkerDeletionCount.h"

namespace {
// Unloaded clips are destroyed on the deletion worker while the main thread goes on loading and updating sounds:
// a clip must have left the sound manager's lists before then (the thread flavour reports the worker walking
// them otherwise).
TEST_F(SoundTest, ClipsDestroyedOnTheWorkerLeaveTheSoundManagerToTheMainThread)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    WorkerDeletionCount onWorker(AudioClip::kClassID);
    StartBatchDeleteWorker();
    for (int round = 0; round < 4; ++round) {
        AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.1f);
        clip.AwakeAfterLoad(0);
        ASSERT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
        const int id = clip.GetInstanceID();
        DeleteObjectsInBatches(&id, 1);
        AudioClip& next = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.1f);
        next.AwakeAfterLoad(0);
        Frame();
        EXPECT_EQ(next.GetLoadState(), SoundHandleShared::kLoaded);
    }
    StopBatchDeleteWorker();
    EXPECT_EQ(onWorker.Get(), 4);
}
} // namespace
