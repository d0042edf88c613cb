// The Animator's recording and playback: it records its avatar output and controller memory frame by frame and
// puts a recorded frame back for a requested time.
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"

#include <cstring>

void Animator::MakeRelocatable()
{
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return;
    AvatarBindingSet& set = m_AvatarSet;
    if (set.output && set.outputBlockSize == 0) {
        size_t size = 0;
        // A refused copy leaves the output as it is; the next call tries again.
        if (animation::AvatarOutput* copy = CopyBlob(*set.output, m_Allocator, size)) {
            animation::DestroyAvatarOutput(set.output, m_Allocator);
            set.output = copy;
            set.outputBlockSize = size;
        }
    }
    m_ControllerPlayable->PackControllerMemory(m_Allocator);
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!m_AvatarSet.initialized)
        return;
    MakeRelocatable();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecording;
}

void Animator::StopRecording()
{
    m_RecorderMode = kRecorderOff;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecording)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (GetRuntimeAnimatorController() && m_ControllerPlayable)
        m_ControllerPlayable->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOff;
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if (GetRuntimeAnimatorController() && m_ControllerPlayable)
        m_ControllerPlayable->SetInPlayback(false);
}

void Animator::SetPlaybackTimeChecked(float time)
{
    if (m_RecorderMode == kRecorderPlayback)
        SetPlaybackTime(time);
}

void Animator::SetPlaybackTime(float time)
{
    const auto stop = [this] {
        m_PlaybackTime = 0.0f;
        m_PlaybackDeltaTime = 0.0f;
    };
    const RecordedFrame* frame = m_Recorder.Lookup(time);
    if (!frame) {
        stop();
        return;
    }
    MakeRelocatable();
    m_PlaybackTime = time;
    AvatarBindingSet& set = m_AvatarSet;
    if (frame->avatarOutput && set.output) {
        // The copy is position-independent: its bytes work in any block that holds them.
        if (set.outputBlockSize >= frame->avatarOutputSize) {
            std::memcpy(static_cast<void*>(set.output), frame->avatarOutput, frame->avatarOutputSize);
        } else {
            void* block = m_Allocator.Allocate(frame->avatarOutputSize, 16);
            if (!block) {
                stop();
                return;
            }
            std::memcpy(block, frame->avatarOutput, frame->avatarOutputSize);
            animation::DestroyAvatarOutput(set.output, m_Allocator, set.outputBlockSize);
            set.output = static_cast<animation::AvatarOutput*>(block);
            set.outputBlockSize = frame->avatarOutputSize;
        }
    }
    m_PlaybackDeltaTime = time - frame->time;
    if (m_ControllerPlayable && frame->controllerMemory &&
        !m_ControllerPlayable->RestoreControllerMemory(frame->controllerMemory, frame->controllerMemorySize,
                                                       m_Allocator))
        stop();
}

float Animator::GetPlaybackTime() const
{
    return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f;
}

float Animator::GetRecorderStartTime() const
{
    return m_Recorder.GetCurrentIndex() == -1 ? -1.0f : m_Recorder.FirstFrameTime();
}

float Animator::GetRecorderStopTime() const
{
    return m_Recorder.GetCurrentIndex() == -1 ? -1.0f : m_Recorder.LastFrameTime();
}

void Animator::RecordFrame(float step)
{
    const animation::ControllerMemory* memory =
        m_ControllerPlayable ? m_ControllerPlayable->GetControllerMemory() : nullptr;
    m_Recorder.Record(step, m_AvatarSet.output, memory, GetInstanceID());
}
