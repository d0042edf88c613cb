#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"

#include <algorithm>
#include <cmath>

void UVModule::CheckConsistency()
{
    animationType = std::clamp<int32_t>(animationType, kWholeSheet, kSingleRow);
    tilesX = std::clamp<int32_t>(tilesX, 1, kMaxTilesX);
    tilesY = std::clamp<int32_t>(tilesY, 1, kMaxTilesY);
    // A whole number of cycles, at least one; NaN and infinity would make every frame NaN.
    cycles = std::trunc(cycles);
    ClampStoredValue(cycles, 1.0f, kMaxCycles);
    rowIndex = std::clamp<int32_t>(rowIndex, 0, tilesY - 1);
    ClampCurveScalar(frameOverTime, 0.0f, 1.0f);
}
