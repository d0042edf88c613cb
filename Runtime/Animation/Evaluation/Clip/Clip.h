#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <cstddef>
#include <cstdint>

// The curve data of a clip as it lies in the clip's blob. A clip's curves are numbered streamed first, then dense,
// then constant, and sampled values are laid out in that order.
namespace animation {

// Frames packed in 32-bit words, in increasing time: the frame time (float), a key count k, then k keys of five
// words: the streamed curve index and the four coefficients c0..c3 of the cubic that starts there. A key holds its
// curve until the curve's next key, so a frame carries only the curves whose segment changes.
struct StreamedClip
{
    static const char* GetTypeString() { return "StreamedClip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, dataSize, "dataSize");
        TransferBlobArray(transfer, data, dataSize, "data");
        transfer.Transfer(curveCount, "curveCount");
    }

    uint32_t dataSize = 0; // in words
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;
};

// m_FrameCount rows of m_CurveCount floats; row k is every dense curve at m_BeginTime + k / m_SampleRate.
struct DenseClip
{
    static const char* GetTypeString() { return "DenseClip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobCount(transfer, m_SampleArraySize, "m_SampleArraySize");
        TransferBlobArray(transfer, m_SampleArray, m_SampleArraySize, "m_SampleArray");
    }

    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;
};

// One value per constant curve.
struct ConstantClip
{
    static const char* GetTypeString() { return "ConstantClip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, dataSize, "dataSize");
        TransferBlobArray(transfer, data, dataSize, "data");
    }

    uint32_t dataSize = 0;
    OffsetPtr<float> data;
};

// Stored data always carries a binding: a missing one is created empty on reading and writing.
struct Clip
{
    static const char* GetTypeString() { return "Clip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        transfer.Transfer(m_Binding, "m_Binding");
        EnsureBlobTarget(transfer, m_Binding);
    }

    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding; // the value each curve drives
};

// A curve's value at the clip's start and stop.
struct ValueDelta
{
    static const char* GetTypeString() { return "ValueDelta"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }

    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

static_assert(sizeof(StreamedClip) == 12 && alignof(StreamedClip) == 4, "stored blobs keep the StreamedClip layout");
static_assert(offsetof(StreamedClip, data) == 4 && offsetof(StreamedClip, curveCount) == 8,
              "stored blobs keep the StreamedClip layout");
static_assert(sizeof(DenseClip) == 24 && alignof(DenseClip) == 4, "stored blobs keep the DenseClip layout");
static_assert(offsetof(DenseClip, m_BeginTime) == 12 && offsetof(DenseClip, m_SampleArray) == 20,
              "stored blobs keep the DenseClip layout");
static_assert(sizeof(ConstantClip) == 8 && alignof(ConstantClip) == 4, "stored blobs keep the ConstantClip layout");
static_assert(sizeof(Clip) == 48 && alignof(Clip) == 4, "stored blobs keep the Clip layout");
static_assert(offsetof(Clip, m_DenseClip) == 12 && offsetof(Clip, m_ConstantClip) == 36 &&
                  offsetof(Clip, m_Binding) == 44,
              "stored blobs keep the Clip layout");
static_assert(sizeof(ValueDelta) == 8 && alignof(ValueDelta) == 4, "stored blobs keep the ValueDelta layout");

// Beyond this many curves a clip is damaged data; it keeps the per-evaluation records a clip sizes small.
constexpr uint64_t kMaxClipCurveCount = uint64_t(1) << 20;

// streamed + dense + constant curves, computed wide.
inline uint64_t ClipCurveCountOf(const Clip& clip)
{
    return uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}

// Whether a clip from stored data can be sampled: each array is present for its count, every streamed frame and
// key lies inside the words and names a streamed curve, the dense samples are m_FrameCount rows of m_CurveCount
// (with at least one row when there are dense curves) at a finite rate, and the curves number at most
// kMaxClipCurveCount. On refusal, field (when given) names the stored field at fault. CreateClipMemory and
// CreateClipOutput run it, so a refused clip is never sampled; ValidateClipMuscleConstant adds the checks of the
// muscle constant around it.
bool ValidateClip(const Clip& clip, const char** field = nullptr);

} // namespace animation
