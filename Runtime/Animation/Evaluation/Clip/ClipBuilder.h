#pragma once

#include "Runtime/Animation/Evaluation/Clip/Clip.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"

#include <cstddef>
#include <cstdint>

// Clips made in memory from float curves, for fixtures, benchmarks and the data writer. Each curve takes one of
// the three forms; the clip numbers them streamed, dense, constant, each form in the order the curves were given.
namespace animation {

enum class ClipCurveForm
{
    kStreamed, // one key per segment: the segment's cubic as the curve's own evaluation computes it
    kDense,    // the curve evaluated at every frame of the dense rows
    kConstant, // the curve's value at the begin time
};

struct ClipCurveSource
{
    AnimationCurve<float>* curve = nullptr; // evaluation writes the curve's cache
    ClipCurveForm form = ClipCurveForm::kStreamed;
};

// The range the clip is sampled in. Dense rows run from beginTime at sampleRate rows per second until a row at or
// after endTime. Streamed curves hold their first key's value from beginTime until that key and their last key's
// value after it (clamped ends), and the key data ends with a frame at +infinity carrying no keys, so a walk
// without an end test would stop there too.
struct ClipBuildSettings
{
    float beginTime = 0.0f;
    float endTime = 1.0f;
    float sampleRate = 30.0f;
};

// kConstant for a curve whose value never changes (no keys, one key, or equal values with flat or stepped
// slopes), else kStreamed.
ClipCurveForm ChooseClipCurveForm(const AnimationCurve<float>& curve);

// The clip of the curves, with an empty binding, as one block from the allocator (free it with DestroyBuiltClip);
// null when the allocator refuses or the settings cannot give finite rows. When clipIndexOfSource is given, entry
// i receives source i's clip curve index. Keys must be in increasing time, as AssignKeys leaves them.
Clip* BuildClip(const ClipCurveSource* sources, size_t count, const ClipBuildSettings& settings,
                BlobAllocator& allocator, int32_t* clipIndexOfSource = nullptr);

// The three stores of a clip given as they are to be stored.
struct ClipParts
{
    const uint32_t* words = nullptr;
    size_t wordCount = 0;
    uint32_t streamedCurveCount = 0;
    const float* samples = nullptr;
    size_t sampleCount = 0;
    int32_t frameCount = 0;
    uint32_t denseCurveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    const float* constants = nullptr;
    size_t constantCount = 0;
};

// The parts copied unchecked into one block laid out as BuildClip lays it (ValidateClip judges the result); null
// when the allocator refuses or a count does not fit its 32-bit field.
Clip* BuildClipFromParts(const ClipParts& parts, BlobAllocator& allocator);

// Frees a clip of BuildClip or BuildClipFromParts.
void DestroyBuiltClip(Clip* clip, BlobAllocator& allocator);

// A muscle constant in one block with the clip of the curves: source i drives muscle curve muscleCurveOfSource[i]
// (-1 or out of range for none; the first source of a muscle curve wins), each curve's m_ValueArrayDelta entry
// holds its value at the begin and end times, which are the constant's start and stop times. Everything else keeps
// the constant's defaults. Null when BuildClip would give none.
ClipMuscleConstant* BuildClipMuscleConstant(const ClipCurveSource* sources, size_t count,
                                            const int32_t* muscleCurveOfSource, const ClipBuildSettings& settings,
                                            BlobAllocator& allocator);
void DestroyBuiltClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator);

} // namespace animation
