// Lays arbitrary 16-bit text with rich-text tags out with a font baked from DejaVu Sans, under settings taken from
// the front of the input, and populates a script's generator with the same bytes as UTF-8 (best fit included).
// The layout never writes past its buffer, its indices name written vertices, cursor records stay one per
// character plus the end, lines start inside the text, and the script's counts agree with its arrays.
#include "fuzz/BakedFontSupport.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGeneratorData.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckLayout(const TextMeshGenerator& generator, size_t bufferSize)
{
    Check(size_t(generator.GetVertexCount()) <= bufferSize);
    Check(generator.GetCharacterCount() <= TextMeshGenerator::kMaxCharacters);
    Check(generator.GetCursorPositions().size() <= size_t(generator.GetCharacterCount()) + 1);
    Check(generator.GetSubMeshCount() >= 1 && generator.GetSubMeshCount() <= TextMeshGenerator::kMaxMaterials);
    for (int material = 0; material < TextMeshGenerator::kMaxMaterials; ++material)
        for (uint16_t index : generator.GetIndices(material))
            Check(index < generator.GetVertexCount());
    for (const UILineInfo& line : generator.GetLines())
        Check(line.startCharIdx >= 0 && line.startCharIdx <= generator.GetCharacterCount());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterTextClasses);
    Font& font = *BakedFont();
    FuzzInput input(data, size);
    TextGenerationSettings settings;
    settings.extents = Vector2f(float(input.TakeSize(2000)) - 100.0f, float(input.TakeSize(4000)) - 100.0f);
    settings.alignment = int(input.TakeSize(3));
    settings.richText = input.TakeFlag();
    settings.fontSize = int(input.TakeSize(600));
    settings.fontStyle = int(input.TakeSize(3));
    settings.lineSpacing = float(input.TakeSize(40)) / 10.0f - 1.0f;
    settings.tabSize = int(input.TakeSize(8));
    settings.pixelCorrect = input.TakeFlag();
    settings.generateOutsideExtents = input.TakeFlag();
    settings.alignByGlyphBounds = input.TakeFlag();
    settings.scaleFactor = float(input.TakeSize(40)) / 10.0f;
    const bool bestFit = input.TakeFlag();

    dynamic_array<uint16_t> text(kMemTempAlloc);
    const uint8_t* rest = input.Rest();
    for (size_t index = 0; index + 1 < input.RestSize(); index += 2)
        text.push_back(uint16_t(rest[index] | rest[index + 1] << 8));
    settings.text = text.data();
    settings.length = int(text.size());
    settings.font = &font;
    dynamic_array<UIVertex> vertices(text.size() * 4 + 4, UIVertex(), kMemTempAlloc);
    {
        TextMeshGenerator generator(settings, vertices);
        if (generator.Prepare())
            generator.Generate();
        CheckLayout(generator, vertices.size());
        generator.GetTextRect();
    }

    // The same bytes as the script's UTF-8 text, invalid sequences included (a NUL would end the string early).
    std::string utf8(reinterpret_cast<const char*>(rest), input.RestSize());
    for (char& byte : utf8)
        if (byte == '\0')
            byte = ' ';
    TextGeneratorData script;
    TextPopulateSettings populate;
    populate.fontSize = settings.fontSize;
    populate.richText = settings.richText;
    populate.bestFit = bestFit;
    populate.bestFitMinSize = 4;
    populate.bestFitMaxSize = settings.fontSize;
    populate.extentsX = settings.extents.x;
    populate.extentsY = settings.extents.y;
    populate.anchor = settings.alignment * 3 % 9;
    populate.widthMode = settings.generateOutsideExtents ? 1 : 0;
    populate.heightMode = settings.alignByGlyphBounds ? 1 : 0;
    populate.fitExtentsToText = true;
    PopulateTextGenerator(script, utf8.c_str(), &font, populate);
    Check(size_t(script.vertexCount) == script.vertices.size());
    // A character record per character laid out and the end (a layout that never started keeps its sized, zeroed
    // records); never more than the cut allows. Lines start inside the records.
    Check(script.characters.size() <= std::min<size_t>(utf8.size(), 16382) + 1);
    for (const UILineInfo& line : script.lines)
        Check(line.startCharIdx >= 0 && size_t(line.startCharIdx) <= script.characters.size());
    return 0;
}
