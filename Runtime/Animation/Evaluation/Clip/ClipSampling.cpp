#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Foundation/Logging/Assert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace animation {
namespace {
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;

uint32_t StreamedBlockCount(uint32_t curveCount)
{
    return (curveCount + 3) / 4;
}

float WordAsFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

// The streamed walk: loads every frame at or before time into the cache. It stops at the end of the words and
// before a frame whose keys run past them (ValidateClip refuses such data; the end test keeps the walk inside the
// words whatever it is given), and skips keys of curves the cache does not have. Going back in time restarts at the
// first frame with the segments cleared, so a curve whose first key lies after the new time reads 0 as it would
// have on a first walk, instead of keeping a later segment.
void AdvanceStreamedCache(const StreamedClip& streamed, StreamedClipCache& cache, float time)
{
    if (time == cache.time)
        return;
    StreamedCacheBlock* blocks = cache.m_Blocks.Get();
    // Anything but a later time walks again from the first frame: after a time that is not a number the cache no
    // longer says how far it walked.
    if (!(time >= cache.time)) {
        cache.m_ReadPosition = 0;
        std::memset(static_cast<void*>(blocks), 0, StreamedBlockCount(cache.curveCount) * sizeof(StreamedCacheBlock));
    }
    const uint32_t* words = streamed.data.Get();
    const uint32_t wordCount = words ? streamed.dataSize : 0;
    uint32_t position = cache.m_ReadPosition;
    while (position <= wordCount && wordCount - position >= kFrameHeaderWords) {
        const float frameTime = WordAsFloat(words[position]);
        if (!(frameTime <= time))
            break;
        const uint32_t keyCount = words[position + 1];
        if (keyCount > (wordCount - position - kFrameHeaderWords) / kKeyWords)
            break;
        const uint32_t* key = words + position + kFrameHeaderWords;
        for (uint32_t index = 0; index < keyCount; ++index, key += kKeyWords) {
            const uint32_t curve = key[0];
            if (curve >= cache.curveCount)
                continue;
            StreamedCacheBlock& block = blocks[curve >> 2];
            const uint32_t lane = curve & 3;
            block.time[lane] = frameTime;
            block.c0[lane] = WordAsFloat(key[1]);
            block.c1[lane] = WordAsFloat(key[2]);
            block.c2[lane] = WordAsFloat(key[3]);
            block.c3[lane] = WordAsFloat(key[4]);
        }
        position += kFrameHeaderWords + keyCount * kKeyWords;
    }
    cache.m_ReadPosition = position;
    cache.time = time;
}

// ((c0·d + c1)·d + c2)·d + c3 with d = time - segment start, for the four curves of a block. Lane by lane this is
// the scalar formula, so a curve reads the same alone or with its neighbours.
__m128 EvaluateBlock(const StreamedCacheBlock& block, __m128 time)
{
    const __m128 d = _mm_sub_ps(time, _mm_load_ps(block.time));
    __m128 value = _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.c0), d), _mm_load_ps(block.c1));
    value = _mm_add_ps(_mm_mul_ps(value, d), _mm_load_ps(block.c2));
    return _mm_add_ps(_mm_mul_ps(value, d), _mm_load_ps(block.c3));
}

float EvaluateStreamedCurve(const StreamedClipCache& cache, uint32_t curve, float time)
{
    const StreamedCacheBlock& block = cache.m_Blocks[curve >> 2];
    const uint32_t lane = curve & 3;
    const float d = time - block.time[lane];
    return ((block.c0[lane] * d + block.c1[lane]) * d + block.c2[lane]) * d + block.c3[lane];
}

void EvaluateStreamedCurves(const StreamedClipCache& cache, float at, float* out)
{
    const StreamedCacheBlock* blocks = cache.m_Blocks.Get();
    const __m128 time = _mm_set1_ps(at);
    const uint32_t whole = cache.curveCount / 4;
    for (uint32_t index = 0; index < whole; ++index)
        _mm_storeu_ps(out + index * 4, EvaluateBlock(blocks[index], time));
    const uint32_t rest = cache.curveCount - whole * 4;
    if (rest > 0) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, EvaluateBlock(blocks[whole], time));
        std::memcpy(out + whole * 4, lanes, rest * sizeof(float));
    }
}

// The two rows around time and the fraction between them. The fraction is not clamped, so a time before the first
// row extrapolates between rows 0 and 1. The row numbers are clamped while still floats: a far time has a whole part
// no integer holds.
struct DenseSpan
{
    const float* lo;
    const float* hi;
    float fraction;
};

DenseSpan FindDenseSpan(const DenseClip& dense, float time)
{
    const float position = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole = 0.0f;
    const float fraction = std::modf(position, &whole);
    const float last = static_cast<float>(dense.m_FrameCount - 1);
    auto row = [&](float index) {
        const float clamped = index >= 0.0f ? (index <= last ? index : last) : 0.0f; // NaN takes row 0
        return dense.m_SampleArray.Get() + size_t(clamped) * dense.m_CurveCount;
    };
    return DenseSpan{row(whole), row(whole + 1.0f), fraction};
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

void SampleDenseCurves(const DenseClip& dense, float time, float* out)
{
    const DenseSpan span = FindDenseSpan(dense, time);
    const uint32_t count = dense.m_CurveCount;
    const __m128 fraction = _mm_set1_ps(span.fraction);
    uint32_t index = 0;
    for (; index + 4 <= count; index += 4) {
        const __m128 a = _mm_loadu_ps(span.lo + index);
        const __m128 b = _mm_loadu_ps(span.hi + index);
        _mm_storeu_ps(out + index, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction)));
    }
    for (; index < count; ++index)
        out[index] = Lerp(span.lo[index], span.hi[index], span.fraction);
}

// Words past the frame at position, or 0 when the frame is cut; curveOk is false when a key names no streamed curve.
uint32_t MeasureStreamedFrame(const StreamedClip& streamed, uint32_t position, bool& curveOk)
{
    const uint32_t* words = streamed.data.Get();
    const uint32_t left = streamed.dataSize - position;
    if (left < kFrameHeaderWords)
        return 0;
    const uint32_t keyCount = words[position + 1];
    if (keyCount > (left - kFrameHeaderWords) / kKeyWords)
        return 0;
    for (uint32_t index = 0; index < keyCount; ++index)
        if (words[position + kFrameHeaderWords + index * kKeyWords] >= streamed.curveCount)
            curveOk = false;
    return kFrameHeaderWords + keyCount * kKeyWords;
}

bool ValidateStreamedClip(const StreamedClip& streamed, const char** field)
{
    if (streamed.dataSize > 0 && streamed.data.IsNull())
        return RefuseField(field, "m_StreamedClip.data");
    for (uint32_t position = 0; position < streamed.dataSize;) {
        bool curveOk = true;
        const uint32_t size = MeasureStreamedFrame(streamed, position, curveOk);
        if (size == 0)
            return RefuseField(field, "m_StreamedClip.data");
        if (!curveOk)
            return RefuseField(field, "m_StreamedClip.curveCount");
        position += size;
    }
    return true;
}

bool ValidateDenseClip(const DenseClip& dense, const char** field)
{
    if (dense.m_FrameCount < 0 || (dense.m_FrameCount == 0 && dense.m_CurveCount > 0))
        return RefuseField(field, "m_DenseClip.m_FrameCount");
    if (!std::isfinite(dense.m_SampleRate))
        return RefuseField(field, "m_DenseClip.m_SampleRate");
    const uint64_t samples = uint64_t(dense.m_FrameCount) * dense.m_CurveCount;
    if (dense.m_SampleArraySize != samples || (samples > 0 && dense.m_SampleArray.IsNull()))
        return RefuseField(field, "m_DenseClip.m_SampleArray");
    return true;
}

bool ValidateCurveCounts(const Clip& clip, const char** field)
{
    uint64_t total = clip.m_StreamedClip.curveCount;
    if (total > kMaxClipCurveCount)
        return RefuseField(field, "m_StreamedClip.curveCount");
    total += clip.m_DenseClip.m_CurveCount;
    if (total > kMaxClipCurveCount)
        return RefuseField(field, "m_DenseClip.m_CurveCount");
    total += clip.m_ConstantClip.dataSize;
    if (total > kMaxClipCurveCount)
        return RefuseField(field, "m_ConstantClip.data");
    return true;
}

bool SamplesFit(const Clip& clip, const ClipMemory& memory, const ClipOutput& output)
{
    const StreamedClipCache& cache = memory.m_StreamedClipCache;
    return cache.curveCount == clip.m_StreamedClip.curveCount &&
           uint64_t(cache.curveCount) + clip.m_DenseClip.m_CurveCount + memory.m_ConstantCount <= output.m_Count &&
           memory.m_ConstantCount <= clip.m_ConstantClip.dataSize;
}
} // namespace

bool ValidateClip(const Clip& clip, const char** field)
{
    if (!ValidateCurveCounts(clip, field) || !ValidateStreamedClip(clip.m_StreamedClip, field) ||
        !ValidateDenseClip(clip.m_DenseClip, field))
        return false;
    if (clip.m_ConstantClip.dataSize > 0 && clip.m_ConstantClip.data.IsNull())
        return RefuseField(field, "m_ConstantClip.data");
    return true;
}

float ComputeClipTime(float normalizedTimeIn, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float& normalizedTimeOut, float& cycleCountOut, bool isNegative)
{
    const bool reverse = std::signbit(speed);
    const float cycleTime = static_cast<float>(double(normalizedTimeIn) + double(cycleOffset));
    float cycles = 0.0f;
    const float fraction = std::modf(cycleTime, &cycles);
    cycleCountOut = cycles;

    float clamped = normalizedTimeIn;
    if (clamped < 0.0f)
        clamped = 0.0f;
    if (clamped > 1.0f)
        clamped = 1.0f;
    float time = loop ? fraction : clamped;
    if (loop && isNegative)
        time += 1.0f;
    if (reverse)
        time = 1.0f - time;
    normalizedTimeOut = time;
    return startTime + time * (stopTime - startTime);
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, BlobAllocator& allocator)
{
    if (!ValidateClip(clip))
        return nullptr;
    ClipMemory* memory = NewBlobElements<ClipMemory>(allocator, 1);
    if (!memory)
        return nullptr;
    StreamedClipCache& cache = memory->m_StreamedClipCache;
    const uint32_t streamedCount = clip.m_StreamedClip.curveCount;
    if (streamedCount > 0) {
        StreamedCacheBlock* blocks = NewBlobElements<StreamedCacheBlock>(allocator, StreamedBlockCount(streamedCount));
        if (!blocks) {
            allocator.Deallocate(memory);
            return nullptr;
        }
        cache.m_Blocks.Set(blocks);
    }
    cache.curveCount = streamedCount;
    cache.time = -std::numeric_limits<float>::infinity();
    const uint64_t sampled = uint64_t(streamedCount) + clip.m_DenseClip.m_CurveCount;
    const uint64_t constants = totalCurveCount > sampled ? totalCurveCount - sampled : 0;
    memory->m_ConstantCount = static_cast<uint32_t>(std::min<uint64_t>(constants, clip.m_ConstantClip.dataSize));
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator)
{
    if (!memory)
        return;
    allocator.Deallocate(memory->m_StreamedClipCache.m_Blocks.Get());
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator)
{
    return ValidateClip(clip) ? CreateClipOutputOfCheckedClip(clip, allocator) : nullptr;
}

ClipOutput* CreateClipOutputOfCheckedClip(const Clip& clip, BlobAllocator& allocator)
{
    ClipOutput* output = NewBlobElements<ClipOutput>(allocator, 1);
    if (!output)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(ClipCurveCountOf(clip));
    if (count > 0) {
        // 16-aligned for the four-curve stores.
        float* values = static_cast<float*>(allocator.Allocate(count * sizeof(float), 16));
        if (!values) {
            allocator.Deallocate(output);
            return nullptr;
        }
        std::memset(values, 0, count * sizeof(float));
        output->m_Values.Set(values);
    }
    output->m_Count = count;
    return output;
}

void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator)
{
    if (!output)
        return;
    allocator.Deallocate(output->m_Values.Get());
    allocator.Deallocate(output);
}

void SampleClipValues(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    if (!SamplesFit(clip, memory, output)) {
        ORBEL_ASSERT_MSG(false, "clip memory and output were made for another clip");
        return;
    }
    float* out = output.m_Values.Get();
    StreamedClipCache& cache = memory.m_StreamedClipCache;
    if (cache.curveCount > 0) {
        AdvanceStreamedCache(clip.m_StreamedClip, cache, time);
        EvaluateStreamedCurves(cache, time, out);
        out += cache.curveCount;
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0) {
        SampleDenseCurves(dense, time, out);
        out += dense.m_CurveCount;
    }
    if (memory.m_ConstantCount > 0)
        std::memcpy(out, clip.m_ConstantClip.data.Get(), memory.m_ConstantCount * sizeof(float));
}

float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curveIndex)
{
    StreamedClipCache& cache = memory.m_StreamedClipCache;
    if (curveIndex < cache.curveCount) {
        AdvanceStreamedCache(clip.m_StreamedClip, cache, time);
        return EvaluateStreamedCurve(cache, curveIndex, time);
    }
    const DenseClip& dense = clip.m_DenseClip;
    const uint32_t denseIndex = curveIndex - cache.curveCount;
    if (denseIndex < dense.m_CurveCount) {
        const DenseSpan span = FindDenseSpan(dense, time);
        return Lerp(span.lo[denseIndex], span.hi[denseIndex], span.fraction);
    }
    const uint32_t constantIndex = denseIndex - dense.m_CurveCount;
    return constantIndex < clip.m_ConstantClip.dataSize ? clip.m_ConstantClip.data[constantIndex] : 0.0f;
}

} // namespace animation
