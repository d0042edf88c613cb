#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"

// Operations that build and reshape curve keys rather than evaluate them: shape-preserving key insertion,
// cutting a time range, merging a float curve into one component, and quaternion sign fixes.

// The cubic Hermite basis for s in [0, 1]; m0 and m1 are the end slopes already multiplied by the segment
// width. Vector and quaternion keys apply them per component.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1);
// Derivative with respect to s.
float HermiteDerivative(float s, float p0, float m0, float m1, float p1);

// The key that lies on the segment [left, right] at time, with equal in and out slopes so that inserting it
// leaves the curve's shape unchanged. Times outside the segment give the nearer end key moved there, flat.
template <typename T> Keyframe<T> InterpolateKey(const Keyframe<T>& left, const Keyframe<T>& right, float time);

// Index of the key nearest to time (ties go to the earlier key); -1 without keys.
template <typename T> int FindClosestKeyIndex(const AnimationCurve<T>& curve, float time);

// Copies the part of source between begin and end into destination, moved so that begin becomes time 0. False,
// and destination untouched, when source has no keys or the clamped range is 0.001 or shorter.
template <typename T>
bool ExtractCurveRange(const AnimationCurve<T>& source, AnimationCurve<T>& destination, float begin, float end);

// Makes component `component` of target follow curve, keeping the other components' shape; an empty target
// takes its other components from defaultValue. Infinity modes are copied with component 0.
template <typename T>
void SetCurveComponent(const AnimationCurve<float>& curve, int component, AnimationCurve<T>& target,
                       const T& defaultValue);

// Flips key values (not slopes) so that each quaternion lies in the hemisphere of the one before it, the first
// key following the last.
void AlignQuaternionKeySigns(AnimationCurve<Quaternionf>& curve);
// AlignQuaternionKeySigns, then smooths every key.
void MakeQuaternionKeysContinuous(AnimationCurve<Quaternionf>& curve);
// Flips the last key into the hemisphere of the one before it and smooths it as a loop key.
void AlignLastQuaternionKey(AnimationCurve<Quaternionf>& curve);
