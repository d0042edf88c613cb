#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanTables.h"

#include <cstdint>

// The names of the 155 curves a humanoid clip can carry and of the 103 evaluation plugs, each known by the CRC-32
// of its name. A clip's muscle curves are stored by their index in this table.
namespace human {

constexpr int kMuscleCurveNameSize = 128;
constexpr int kGenericPlugCount = 103;

// Curve index ranges.
constexpr int kMotionCurveFirst = 0;
constexpr int kRootCurveFirst = 7;
constexpr int kGoalCurveFirst = 14;
constexpr int kMuscleCurveFirst = 42;
constexpr int kLeftHandCurveFirst = 94;
constexpr int kRightHandCurveFirst = 114;
constexpr int kTDoFCurveFirst = 134;

// Builds the names and their hash index; runs at start-up, before any clip is evaluated, and again gives the same
// content. Afterwards both tables are read-only.
void InitializeMuscleCurveTables();

// The name of curve index (0-154), as built at start-up.
const char* MuscleCurveName(int32_t index);

// The curve index whose name hashes to hash, or -1.
int32_t FindMuscleCurveIndex(uint32_t hash);

// The CRC-32 of plug position (0-102)'s name; the position is not checked.
uint32_t GetGenericPlugID(int32_t position);
const char* GenericPlugName(int32_t position);

} // namespace human
