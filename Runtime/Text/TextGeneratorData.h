#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Text/TextRecords.h"

#include <cstdint>

class Font;

// What a script's TextGenerator keeps of its last layout.
struct TextGeneratorData
{
    dynamic_array<UIVertex> vertices{kMemDynamicArray};
    dynamic_array<UICharInfo> characters{kMemDynamicArray};
    dynamic_array<UILineInfo> lines{kMemDynamicArray};
    bool populated = false;
    float width = 0.0f;
    float height = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

// The settings a script lays text out with, in the order the managed call passes them.
struct TextPopulateSettings
{
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int bestFitMinSize = 0;
    int bestFitMaxSize = 0;
    int heightMode = 0;
    int widthMode = 0;
    bool fitExtentsToText = false;
    int anchor = 0;
    float extentsX = 0.0f;
    float extentsY = 0.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    bool generateOutsideExtents = false;
    bool alignByGlyphBounds = false;
};

// Lays UTF-8 text out into the rectangle (y up, anchored and pivoted), searching the largest fitting size with
// best fit. A null font leaves the previous results and answers false; otherwise answers whether it was populated.
bool PopulateTextGenerator(TextGeneratorData& data, const char* utf8, Font* font, const TextPopulateSettings& settings);

// A [0, 1] channel as a byte (clamped, rounded half up; NaN as 0).
uint8_t NormalizedFloatToByte(float value);
