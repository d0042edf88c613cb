#pragma once

#include "Runtime/Foundation/Math/Rectf.h"

#include <cstdint>

// One glyph of a font: where it sits in the texture and how it is placed on the pen. Stored as "CharacterInfo"
// (version 2) with index, uv, vert, advance and flipped, padded to 4 bytes; size, style and lastUsedFrame live
// only at run time.
struct CharacterInfo
{
    static constexpr int kLayoutVersion = 2;
    // Glyph index (character code minus the font's start offset); all ones takes the record's position instead.
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    // Relative to the pen on the baseline: x left bearing, y top above the baseline, height negative (downward).
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
        // Version 1 kept only the quad's width as the advance.
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
};

// One kerning pair as stored: the two character codes, then the offset.
struct KerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;
    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
    bool operator<(const KerningPair& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
    bool operator==(const KerningPair& other) const { return first == other.first && second == other.second; }
};

struct KerningValue
{
    KerningPair pair;
    float value = 0.0f;
    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pair, "first");
        transfer.Transfer(value, "second");
    }
};

// A cell kerning of the older grid fonts: a character code and its width in cells.
struct GridCharacterWidth
{
    int32_t first = 0;
    float second = 0.0f;
    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
