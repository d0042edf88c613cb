#pragma once

// Clips written word by word for the clip tests and the clip fuzz program: streamed frames appended as the stored
// data packs them, dense rows and constants, turned into one clip block by BuildClipFromParts; and float curves
// from their keys.
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

inline Keyframe<float> SlopedKey(float time, float value, float inSlope, float outSlope)
{
    Keyframe<float> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

inline AnimationCurve<float> CurveFromKeys(std::initializer_list<Keyframe<float>> keys)
{
    std::vector<Keyframe<float>> list(keys);
    AnimationCurve<float> curve;
    curve.AssignKeys(list.data(), list.data() + list.size());
    return curve;
}

struct StreamedKeyWords
{
    uint32_t curve;
    float c0, c1, c2, c3;
};

struct RawClip
{
    std::vector<uint32_t> words;
    uint32_t streamedCurveCount = 0;
    std::vector<float> samples;
    int32_t frameCount = 0;
    uint32_t denseCurveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    std::vector<float> constants;

    RawClip& Frame(float time, std::initializer_list<StreamedKeyWords> keys)
    {
        words.push_back(std::bit_cast<uint32_t>(time));
        words.push_back(static_cast<uint32_t>(keys.size()));
        for (const StreamedKeyWords& key : keys)
            for (uint32_t word : {key.curve, std::bit_cast<uint32_t>(key.c0), std::bit_cast<uint32_t>(key.c1),
                                  std::bit_cast<uint32_t>(key.c2), std::bit_cast<uint32_t>(key.c3)})
                words.push_back(word);
        return *this;
    }

    animation::Clip* Build(BlobAllocator& allocator) const
    {
        animation::ClipParts parts;
        parts.words = words.data();
        parts.wordCount = words.size();
        parts.streamedCurveCount = streamedCurveCount;
        parts.samples = samples.data();
        parts.sampleCount = samples.size();
        parts.frameCount = frameCount;
        parts.denseCurveCount = denseCurveCount;
        parts.sampleRate = sampleRate;
        parts.beginTime = beginTime;
        parts.constants = constants.data();
        parts.constantCount = constants.size();
        return animation::BuildClipFromParts(parts, allocator);
    }
};
