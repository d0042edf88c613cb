#pragma once

#include "Runtime/Animation/Assets/AnimationCurveRecords.h"
#include "Runtime/Meshes/CompressedMesh.h"

#include <vector>

// The packed form of a compressed clip's rotation curves; loading expands every one back into a QuaternionCurve.
using CompressedRotationCurves =
    std::vector<CompressedAnimationCurve, stl_allocator<CompressedAnimationCurve, kMemAnimation>>;

void CompressRotationCurve(const QuaternionCurve& curve, CompressedAnimationCurve& compressed);
// False, reporting the curve's path and the reason and leaving the curve as it was, when the packed data cannot
// be decoded.
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& curve);
