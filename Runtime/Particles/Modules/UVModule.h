#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;

// Texture-sheet animation: a particle's position along the tiles of a tilesX x tilesY sheet (animationType 0)
// or along one row of it (animationType 1), frameOverTime over its normalized age, run cycles times per life.
class UVModule : public ParticleModule
{
public:
    enum AnimationType : int32_t
    {
        kWholeSheet = 0,
        kSingleRow = 1,
    };

    // The geometry job keeps the tile counts in 16 and 15 bits; their product then still fits an int32.
    static constexpr int32_t kMaxTilesX = 0xFFFF;
    static constexpr int32_t kMaxTilesY = 0x7FFF;
    // From 2^24 on every float is whole, so more cycles would leave no fraction of a frame.
    static constexpr float kMaxCycles = 16777216.0f;

    UVModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "UVModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }

    // Brings stored values into the ranges the frame computation divides and indexes by.
    void CheckConsistency();

    // Each particle's place along the animation, in [0, 1), into frames[first, end). Tile counts below 1 and
    // rows outside the sheet (a script stores them unchecked) still give frames in range.
    void UpdateFrames(const ParticleArrays& particles, float* frames, uint32_t first, uint32_t end);

    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kWholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};
