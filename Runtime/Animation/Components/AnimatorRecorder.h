#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class BlobAllocator;

namespace animation {
struct AvatarOutput;
struct ControllerMemory;
} // namespace animation

// One recorded frame: self-contained copies (one block each, position-independent) of an Animator's avatar output
// and controller memory, stamped with the accumulated time. The sizes are what a restore needs.
struct RecordedFrame
{
    animation::AvatarOutput* avatarOutput = nullptr;
    animation::ControllerMemory* controllerMemory = nullptr;
    float time = 0.0f;
    uint32_t avatarOutputSize = 0;
    uint32_t controllerMemorySize = 0;
};

// The frames an Animator records, as a ring of a fixed capacity or, with capacity 0, without limit. Every copy
// comes from the allocator it is given, the Animator's own.
class AnimatorRecorder
{
public:
    static constexpr int32_t kMaxFrameCount = 10000;

    explicit AnimatorRecorder(BlobAllocator& allocator);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Frees every frame and starts anew: frameCount below 1 records without limit, above 10000 keeps 10000.
    void Init(int32_t frameCount);
    // A frame at the current frame's time + step (0 for the first); either source may be null. A copy the
    // allocator refuses skips the frame. Instance ID: the context of the warnings.
    void Record(float step, const animation::AvatarOutput* output, const animation::ControllerMemory* memory,
                int32_t instanceID = 0);
    // The frame just before the first one later than time (the first when it is already later, the last when none
    // is); it becomes the current frame. Null while nothing was recorded.
    const RecordedFrame* Lookup(float time);
    // Times of the current, last and first frames; 0 while nothing was recorded.
    float CurrentFrameTime() const { return TimeAt(m_Current); }
    float LastFrameTime() const { return TimeAt(m_Last); }
    float FirstFrameTime() const { return TimeAt(m_First); }
    void ReleaseAll();

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetFirstIndex() const { return m_First; }
    int32_t GetLastIndex() const { return m_Last; }
    int32_t GetCurrentIndex() const { return m_Current; }
    // The frames from the oldest to the newest.
    uint32_t GetFrameCount() const;
    const RecordedFrame* FrameAt(uint32_t age) const;

private:
    int32_t Advance(int32_t index) const;
    float TimeAt(int32_t index) const;
    void Free(RecordedFrame& frame);

    BlobAllocator& m_Allocator;
    dynamic_array<RecordedFrame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_First = -1;
    int32_t m_Last = -1;
    int32_t m_Current = -1;
    // A refused copy is told once per recording.
    bool m_RefusalReported = false;
};
