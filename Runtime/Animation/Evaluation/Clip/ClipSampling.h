#pragma once

#include "Runtime/Animation/Evaluation/Clip/Clip.h"

#include <cstddef>
#include <cstdint>

// Clip time and clip sampling: a playback time turned into the clip's local time, and the clip's curves sampled
// there. The records below belong to one evaluation of one clip (a playable binds them with the clip); they are
// made by the Create routines from a BlobAllocator and nothing allocates while sampling.
namespace animation {

// The segments of four streamed curves side by side, so that four curves are evaluated in one step.
struct alignas(16) StreamedCacheBlock
{
    float time[4];
    float c0[4];
    float c1[4];
    float c2[4];
    float c3[4];
};

// The segment each streamed curve is in: its start time and cubic, all 0 until the walk reaches the curve's first
// key. The walk resumes at m_ReadPosition (a word index into the key data) while time goes forward.
struct StreamedClipCache
{
    uint32_t curveCount = 0;
    OffsetPtr<StreamedCacheBlock> m_Blocks; // (curveCount + 3) / 4 blocks; lanes past curveCount stay 0
    float time = 0.0f;                      // the time the cache was last advanced to; -infinity when new
    uint32_t m_ReadPosition = 0;
};

struct ClipMemory
{
    StreamedClipCache m_StreamedClipCache;
    uint32_t m_ConstantCount = 0;
};

// One value per clip curve, in clip curve order.
struct ClipOutput
{
    uint32_t m_Count = 0;
    OffsetPtr<float> m_Values;
};

// What the clip playable hands the sampling and root-motion steps for one evaluation.
struct ClipInput
{
    float m_NormalizedTime = 0.0f;         // playable time / clip length (0 for a clip without length)
    float m_PreviousNormalizedTime = 0.0f; // the same at the previous evaluation
    int32_t m_TargetIndex = 0;             // 0 the motion, 1 the body root, 2-5 the goals
    float m_TargetNormalizedTime = 1.0f;
    float m_Speed = 1.0f; // its sign selects reverse playback
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f; // added to the clip's own
};

static_assert(sizeof(StreamedCacheBlock) == 80 && alignof(StreamedCacheBlock) == 16, "four curves per block");
static_assert(sizeof(StreamedClipCache) == 16 && alignof(StreamedClipCache) == 4, "blob records keep 32-bit fields");
static_assert(sizeof(ClipMemory) == 20 && offsetof(ClipMemory, m_ConstantCount) == 16,
              "blob records keep 32-bit fields");
static_assert(sizeof(ClipOutput) == 8 && alignof(ClipOutput) == 4, "blob records keep 32-bit fields");
static_assert(sizeof(ClipInput) == 28 && offsetof(ClipInput, m_CycleOffset) == 24, "plain 32-bit fields");

// The clip-local time in seconds of normalized time t: looping takes the fraction of t + cycleOffset (whose whole
// part is the cycle count), otherwise t is clamped to 0..1; negative speed (-0 too) plays the clip backwards.
// isNegative says whether the playable's current normalized time is below 0; it lifts a looping negative fraction
// into 0..1.
float ComputeClipTime(float normalizedTimeIn, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float& normalizedTimeOut, float& cycleCountOut, bool isNegative);

// Null when the allocator refuses or ValidateClip refuses the clip. The constant count is what totalCurveCount
// leaves after the streamed and dense curves, at most the clip's constant data.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, BlobAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator);
// A zero-filled value per clip curve; null when the allocator refuses or ValidateClip refuses the clip.
ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator);
// The same for a clip ValidateClip accepted before, as CreateClipMemory did for a memory made from it (a clip's
// blob does not change while it lives): leaves out the walk over its streamed data, which every frame's sampling
// would otherwise pay in proportion to the clip's length.
ClipOutput* CreateClipOutputOfCheckedClip(const Clip& clip, BlobAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator);

// Every curve's value at time into output, streamed, then dense, then constant. memory and output come from the
// Create routines for this clip.
void SampleClipValues(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// Curve curveIndex's value at time; 0 for an index past the clip's curves.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curveIndex);

} // namespace animation
