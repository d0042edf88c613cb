#include "Runtime/Audio/Tests/Support/SoundFixture.h"
#include "Runtime/Objects/BatchDelete.h"

#include <atomic>

namespace {
struct ClipsSeen
{
    std::atomic<int> onWorker{0};
    static void Observe(void* data, Object* const* slots, int count)
    {
        auto& seen = *static_cast<ClipsSeen*>(data);
        for (int i = 0; i < count; ++i)
            if (slots[i] && IsBatchDeleteThread() && IsDerivedFrom(*slots[i], AudioClip::kClassID))
                ++seen.onWorker;
    }
};

// Unloaded clips are destroyed on the deletion worker while the main thread goes on loading and updating sounds:
// a clip must have left the sound manager's lists before then (the thread flavour reports the worker walking
// them otherwise).
TEST_F(SoundTest, ClipsDestroyedOnTheWorkerLeaveTheSoundManagerToTheMainThread)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    ClipsSeen seen;
    SetDeleteBatchObserver(&ClipsSeen::Observe, &seen);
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
    SetDeleteBatchObserver(nullptr, nullptr);
    EXPECT_EQ(seen.onWorker.load(), 4);
}
} // namespace
