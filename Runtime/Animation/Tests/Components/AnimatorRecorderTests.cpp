// The recorder's ring: capacities, frame times, the lookup of a time and the copies it keeps and refuses.
#include "Runtime/Animation/Components/AnimatorRecorder.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const char kRefused[] = "Could not record Animator. Frame allocation has failed.";
const char kTooMany[] = "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.";

size_t RecorderCountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Counts what it hands out and gives back, and refuses once its budget is spent.
class CountingAllocator : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (budget == 0)
            return nullptr;
        --budget;
        ++live;
        return m_Region.Allocate(size, alignment);
    }
    void Deallocate(void* block) override
    {
        if (block)
            --live;
        m_Region.Deallocate(block);
    }
    int budget = 1 << 30;
    int live = 0;

private:
    BlobRegionAllocator m_Region;
};

// An output whose root place tells the frames apart.
void Mark(animation::AvatarOutput& output, float mark)
{
    output.m_NextAvatarX.t = math::float4(mark, 0.0f, 0.0f, 0.0f);
}

float MarkOf(const RecordedFrame& frame)
{
    return frame.avatarOutput ? frame.avatarOutput->m_NextAvatarX.t[0] : -1.0f;
}

// Records count frames marked 1, 2, ... with the given step.
void RecordMarked(AnimatorRecorder& recorder, int count, float step, int firstMark = 1)
{
    for (int mark = firstMark; mark < firstMark + count; ++mark) {
        animation::AvatarOutput output;
        Mark(output, float(mark));
        recorder.Record(step, &output, nullptr);
    }
}

std::vector<float> RecordedMarks(const AnimatorRecorder& recorder)
{
    std::vector<float> marks;
    for (uint32_t age = 0; age < recorder.GetFrameCount(); ++age)
        marks.push_back(MarkOf(*recorder.FrameAt(age)));
    return marks;
}
} // namespace

TEST(AnimatorRecorder, CapacitiesKeepTheNewestFramesAndUnboundedKeepsAll)
{
    struct Case
    {
        int32_t frameCount;
        int records;
        std::vector<float> kept;
    };
    const Case cases[] = {
        {3, 5, {3, 4, 5}}, {1, 4, {4}},    {0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {-5, 2, {1, 2}},   {4, 2, {1, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.frameCount);
        CountingAllocator allocator;
        {
            AnimatorRecorder recorder(allocator);
            recorder.Init(test.frameCount);
            EXPECT_EQ(recorder.GetCapacity(), std::max(test.frameCount, 0));
            RecordMarked(recorder, test.records, 0.5f);
            EXPECT_EQ(RecordedMarks(recorder), test.kept);
            // The oldest kept frame is the first, its time counted from the very first record.
            EXPECT_FLOAT_EQ(recorder.FirstFrameTime(), 0.5f * (test.kept.front() - 1));
            EXPECT_FLOAT_EQ(recorder.LastFrameTime(), 0.5f * (test.records - 1));
            EXPECT_EQ(allocator.live, int(test.kept.size()));
        }
        EXPECT_EQ(allocator.live, 0);
    }
}

TEST(AnimatorRecorder, FrameTimesAccumulateTheStepsFromZero)
{
    CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    recorder.Init(0);
    const float steps[] = {0.25f, 0.5f, 0.0f, 1.0f};
    float expected = 0.0f;
    for (size_t index = 0; index < 4; ++index) {
        animation::AvatarOutput output;
        Mark(output, float(index));
        recorder.Record(steps[index], &output, nullptr);
        if (index > 0)
            expected += steps[index];
        EXPECT_FLOAT_EQ(recorder.FrameAt(uint32_t(index))->time, expected) << index;
        EXPECT_FLOAT_EQ(recorder.CurrentFrameTime(), expected) << index;
    }
}

TEST(AnimatorRecorder, ManyFramesAreCutToTenThousandWithOneWarning)
{
    CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    ReportCapture capture;
    recorder.Init(20000);
    EXPECT_EQ(recorder.GetCapacity(), 10000);
    recorder.Init(10000);
    EXPECT_EQ(RecorderCountOf(capture.Finish(), kTooMany), 1u);
}

TEST(AnimatorRecorder, RecordBeforeInitAndRefusedCopiesRecordNothing)
{
    CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    {
        ReportCapture capture;
        RecordMarked(recorder, 1, 0.1f);
        EXPECT_EQ(RecorderCountOf(capture.Finish(), kRefused), 1u);
    }
    EXPECT_EQ(recorder.GetFrameCount(), 0u);
    EXPECT_EQ(recorder.Lookup(0.0f), nullptr);
    EXPECT_EQ(allocator.live, 0);

    recorder.Init(3);
    RecordMarked(recorder, 2, 0.5f);
    {
        ReportCapture capture;
        allocator.budget = 0;
        RecordMarked(recorder, 3, 0.5f, 10);
        // Told once; the kept frames and the clock stay as they were.
        EXPECT_EQ(RecorderCountOf(capture.Finish(), kRefused), 1u);
    }
    EXPECT_EQ(RecordedMarks(recorder), (std::vector<float>{1, 2}));
    EXPECT_FLOAT_EQ(recorder.LastFrameTime(), 0.5f);
    allocator.budget = 1 << 30;
    RecordMarked(recorder, 1, 0.5f, 3);
    EXPECT_EQ(RecordedMarks(recorder), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(recorder.LastFrameTime(), 1.0f);
    EXPECT_EQ(allocator.live, 3);
}

TEST(AnimatorRecorder, LookupAnswersTheFrameAtOrBeforeTheTimeWithinTheRecordedRange)
{
    for (int32_t frameCount : {3, 0}) {
        SCOPED_TRACE(frameCount);
        CountingAllocator allocator;
        AnimatorRecorder recorder(allocator);
        recorder.Init(frameCount);
        // Times 0, 1, 2, 3, 4 (marks 1 to 5); a ring of 3 keeps times 2 to 4.
        RecordMarked(recorder, 5, 1.0f);
        const float first = frameCount == 3 ? 2.0f : 0.0f;
        const struct
        {
            float time;
            float frameTime;
        } cases[] = {{-10.0f, first}, {first, first}, {2.5f, 2.0f},  {3.0f, 3.0f},
                     {3.99f, 3.0f},   {4.0f, 4.0f},   {100.0f, 4.0f}};
        for (const auto& test : cases) {
            const RecordedFrame* frame = recorder.Lookup(test.time);
            ASSERT_NE(frame, nullptr) << test.time;
            EXPECT_FLOAT_EQ(frame->time, test.frameTime) << test.time;
            EXPECT_FLOAT_EQ(MarkOf(*frame), test.frameTime + 1.0f) << test.time;
            EXPECT_FLOAT_EQ(recorder.CurrentFrameTime(), test.frameTime) << test.time;
        }
        // A record after a look-up goes on from the frame looked up.
        recorder.Lookup(2.0f);
        RecordMarked(recorder, 1, 0.5f, 9);
        EXPECT_FLOAT_EQ(recorder.LastFrameTime(), 2.5f);
        EXPECT_FLOAT_EQ(MarkOf(*recorder.Lookup(2.7f)), 9.0f);
    }
}
