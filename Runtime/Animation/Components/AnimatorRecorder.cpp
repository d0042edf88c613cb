#include "Runtime/Animation/Components/AnimatorRecorder.h"

#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstdint>

namespace {
const char kFrameAllocationFailed[] = "Could not record Animator. Frame allocation has failed.";

// A one-block copy of a blob record, null for a null source; false when the allocator refused it.
template <typename T> bool CopyRecord(const T* source, T*& copy, uint32_t& size, BlobAllocator& allocator)
{
    copy = nullptr;
    size = 0;
    if (!source)
        return true;
    size_t bytes = 0;
    copy = CopyBlob(const_cast<T&>(*source), allocator, bytes);
    if (!copy || bytes > UINT32_MAX) {
        allocator.Deallocate(copy);
        copy = nullptr;
        return false;
    }
    size = static_cast<uint32_t>(bytes);
    return true;
}
} // namespace

AnimatorRecorder::AnimatorRecorder(BlobAllocator& allocator) : m_Allocator(allocator), m_Frames(kMemAnimation)
{
}

AnimatorRecorder::~AnimatorRecorder()
{
    ReleaseAll();
}

void AnimatorRecorder::Free(RecordedFrame& frame)
{
    m_Allocator.Deallocate(frame.avatarOutput);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame = RecordedFrame();
}

void AnimatorRecorder::ReleaseAll()
{
    for (RecordedFrame& frame : m_Frames)
        Free(frame);
    m_Frames.clear();
}

void AnimatorRecorder::Init(int32_t frameCount)
{
    ReleaseAll();
    if (frameCount < 1) {
        m_Capacity = 0;
    } else {
        if (frameCount > kMaxFrameCount) {
            ReportMessage("Could not allocate requested frameCount for Animator Recording. 10000 frames where "
                          "allocated.",
                          0, __FILE__, __LINE__, kReportWarning);
            frameCount = kMaxFrameCount;
        }
        m_Frames.resize_initialized(static_cast<size_t>(frameCount), RecordedFrame());
        m_Capacity = static_cast<int32_t>(m_Frames.size());
    }
    m_First = m_Last = m_Current = -1;
    m_RefusalReported = false;
}

int32_t AnimatorRecorder::Advance(int32_t index) const
{
    const int32_t next = index + 1;
    return m_Capacity > 0 ? next % m_Capacity : next;
}

float AnimatorRecorder::TimeAt(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Frames.size() ? m_Frames[size_t(index)].time : 0.0f;
}

void AnimatorRecorder::Record(float step, const animation::AvatarOutput* output,
                              const animation::ControllerMemory* memory, int32_t instanceID)
{
    if (m_Capacity < 0) {
        ReportMessage(kFrameAllocationFailed, 0, __FILE__, __LINE__, kReportWarning, instanceID);
        return;
    }
    RecordedFrame frame;
    frame.time = m_First != -1 ? CurrentFrameTime() + step : 0.0f;
    // A half frame would restore one side only: a refused copy drops the whole frame.
    if (!CopyRecord(output, frame.avatarOutput, frame.avatarOutputSize, m_Allocator) ||
        !CopyRecord(memory, frame.controllerMemory, frame.controllerMemorySize, m_Allocator)) {
        Free(frame);
        if (!m_RefusalReported)
            ReportMessage(kFrameAllocationFailed, 0, __FILE__, __LINE__, kReportWarning, instanceID);
        m_RefusalReported = true;
        return;
    }
    const int32_t next = Advance(m_Current);
    if (next == m_First || m_First == -1)
        m_First = Advance(m_First);
    m_Last = m_Current = next;
    // Without limit the frame goes at the end, or over the slot after a frame looked up before.
    if (size_t(next) < m_Frames.size()) {
        Free(m_Frames[size_t(next)]);
        m_Frames[size_t(next)] = frame;
    } else {
        m_Frames.push_back(frame);
        m_Last = m_Current = static_cast<int32_t>(m_Frames.size() - 1);
    }
}

const RecordedFrame* AnimatorRecorder::Lookup(float time)
{
    if (m_First == -1 || m_Last == -1)
        return nullptr;
    int32_t answer = m_First;
    if (m_Frames[size_t(m_First)].time <= time) {
        int32_t index = m_First;
        answer = m_Last;
        // The walk ends at the last frame; the bound only guards against indices that never reach it.
        for (size_t steps = 0; index != m_Last && steps < m_Frames.size(); ++steps) {
            const int32_t next = Advance(index);
            if (m_Frames[size_t(next)].time > time) {
                answer = index;
                break;
            }
            index = next;
        }
    }
    m_Current = answer;
    return &m_Frames[size_t(answer)];
}

uint32_t AnimatorRecorder::GetFrameCount() const
{
    if (m_First == -1 || m_Last == -1)
        return 0;
    if (m_Capacity > 0)
        return uint32_t((m_Last - m_First + m_Capacity) % m_Capacity + 1);
    return uint32_t(m_Last - m_First + 1);
}

const RecordedFrame* AnimatorRecorder::FrameAt(uint32_t age) const
{
    if (age >= GetFrameCount())
        return nullptr;
    const int64_t index = m_Capacity > 0 ? (int64_t(m_First) + age) % m_Capacity : int64_t(m_First) + age;
    return &m_Frames[size_t(index)];
}
