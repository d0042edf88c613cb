// Reads arbitrary bytes as baked occlusion data, in whichever byte order they claim: the block is loaded, its header
// checked and every table validated. A block the validator accepts is copied into a block of exactly its size, so
// that the address flavour sees any read past its end, and points over its bounds (and a little beyond) are located
// in it: every tile and cell found lies inside its tree and table. The header accessors answer within their tables.
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct ExactBlock
{
    explicit ExactBlock(size_t size) : bytes(new (std::align_val_t(16)) uint8_t[size]) {}
    ~ExactBlock() { ::operator delete[](bytes, std::align_val_t(16)); }
    uint8_t* bytes;
};

void LocatePoints(const OcclusionData* data, uint32_t seed)
{
    float minimum[3], maximum[3];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMin + 4 * axis);
        maximum[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMax + 4 * axis);
    }
    uint32_t state = seed | 1;
    for (int index = 0; index < 64; ++index) {
        float point[3];
        for (int axis = 0; axis < 3; ++axis) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const float t = float(state % 1201) / 1000.0f - 0.1f;
            point[axis] = index == 0 ? maximum[axis] : minimum[axis] + (maximum[axis] - minimum[axis]) * t;
        }
        const OcclusionLocation location = LocatePoint(data, point);
        if (location.tile < 0) {
            Check(location.cell == -1 && location.dataCell == -1);
            continue;
        }
        Check(uint32_t(location.tile) < GetOcclusionTileTreeNodeCount(data));
        const uint8_t* tile = GetOcclusionTile(data, uint32_t(location.tile));
        Check(tile != nullptr);
        if (location.cell >= 0) {
            Check(uint32_t(location.cell) < (OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask));
            Check(LocateCellInTile(data, uint32_t(location.tile), point) == location.cell);
            Check(location.dataCell >= location.cell);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OcclusionMemoryStream stream(data, size);
    OcclusionData* loaded = LoadOcclusionData(stream, nullptr);
    if (!loaded)
        return 0;
    // The placeholder keeps its 12 header bytes and reports a size of 0.
    const uint32_t sizeWord = GetOcclusionDataSize(loaded);
    const size_t length = sizeWord != 0 ? sizeWord : kOcclusionLeadBytes;
    ExactBlock exact(length);
    std::memcpy(exact.bytes, OcclusionBytes(loaded), length);
    FreeOcclusionData(loaded, nullptr);
    const OcclusionData* block = reinterpret_cast<const OcclusionData*>(exact.bytes);

    const OcclusionDataStatus status = CheckOcclusionData(block);
    const std::string fault = ValidateOcclusionData(block);
    Check(status == kOcclusionDataValid || !fault.empty());
    if (!fault.empty())
        return 0;
    const uint32_t identifiers = GetOcclusionUserIdentifierCount(block);
    for (uint32_t index = 0; index < identifiers && index < 64; ++index)
        GetOcclusionUserIdentifier(block, index);
    const uint32_t objects = GetOcclusionObjectCount(block);
    for (uint32_t object = 0; object < objects && object < 64; ++object)
        GetOcclusionUserIndex(block, object);
    LocatePoints(block, static_cast<uint32_t>(size));
    return 0;
}
