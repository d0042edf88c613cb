#include "Runtime/Text/TextGeneratorData.h"

#include "Runtime/Foundation/Math/FloatRounding.h"
#include "Runtime/Foundation/Utilities/UTF16String.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
// Layout never writes more than this many characters; a longer text still reaches the generator's cut (and its
// message) with one character to spare, without sizing the buffer by the script's whole string.
constexpr size_t kMaxLaidOutVertices = size_t(TextMeshGenerator::kMaxCharacters + 1) * 4 + 4;

int ScaledSize(int size, float scaleFactor)
{
    const double scaled = std::floor(double(size) * scaleFactor);
    if (!(scaled == scaled))
        return 0;
    return int(std::clamp(scaled, -1.0e9, double(Font::kMaxGlyphSize)));
}

UIVertex DefaultVertex()
{
    UIVertex vertex;
    vertex.normal = Vector3f(0.0f, 0.0f, -1.0f);
    vertex.color = PackedColor32(255, 255, 255, 255);
    vertex.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    return vertex;
}

// Anchors 0-8 by row (upper, middle, lower) and column (left, centre, right).
int AnchorColumn(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
}
int AnchorRow(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
}
} // namespace

uint8_t NormalizedFloatToByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

bool PopulateTextGenerator(TextGeneratorData& data, const char* utf8, Font* font, const TextPopulateSettings& settings)
{
    data.populated = false;
    if (!font)
        return false;
    const int column = AnchorColumn(settings.anchor);
    int row = AnchorRow(settings.anchor);

    const float scaledWidth = settings.extentsX * settings.scaleFactor + 0.0001f;
    const float scaledHeight = settings.extentsY * settings.scaleFactor + 0.0001f;
    Vector2f layoutExtents(scaledWidth, scaledHeight);
    if (settings.heightMode == 1)
        layoutExtents.y = FLT_MAX;
    if (settings.widthMode == 1)
        layoutExtents.x = FLT_MAX;
    const bool bestFit = settings.bestFit && !(settings.heightMode == 1 && settings.widthMode == 1);

    int size = ScaledSize(settings.fontSize, settings.scaleFactor);
    int minSize = ScaledSize(settings.bestFitMinSize, settings.scaleFactor);
    int maxSize = ScaledSize(std::max(settings.bestFitMaxSize, settings.bestFitMinSize), settings.scaleFactor);
    if (bestFit)
        size = std::clamp(size, minSize, std::max(minSize, maxSize));

    const char* text = utf8 ? utf8 : "";
    const UTF16String utf16(text);
    const size_t byteLength = std::strlen(text);
    const int initialSize = size;
    const PackedColor32 color(NormalizedFloatToByte(settings.color.r), NormalizedFloatToByte(settings.color.g),
                              NormalizedFloatToByte(settings.color.b), NormalizedFloatToByte(settings.color.a));

    std::unique_ptr<TextMeshGenerator> generator;
    for (;;) {
        const size_t wanted = std::min(byteLength * 4 + 4, kMaxLaidOutVertices);
        if (data.vertices.size() < wanted)
            data.vertices.resize_initialized(wanted, DefaultVertex());
        else
            data.vertices.resize_uninitialized(wanted);

        TextGenerationSettings layout;
        layout.text = utf16.text;
        layout.length = int(utf16.length);
        layout.font = font;
        layout.color = color;
        layout.fontSize = initialSize;
        layout.scaleFactor = settings.scaleFactor;
        layout.extents = layoutExtents;
        layout.richText = settings.richText;
        layout.fontStyle = settings.fontStyle;
        layout.lineSpacing = settings.lineSpacing;
        layout.alignment = column;
        layout.tabSize = 4;
        layout.pixelCorrect = true;
        layout.pixelGridScale = 1.0f;
        layout.sizeRatio = initialSize != 0 ? float(size) / float(initialSize) : 1.0f;
        layout.deviceColorOrder = false;
        layout.generateOutsideExtents = settings.generateOutsideExtents;
        layout.alignByGlyphBounds = settings.alignByGlyphBounds;
        generator = std::make_unique<TextMeshGenerator>(layout, data.vertices);
        bool ok = generator->Prepare();
        if (ok)
            ok = generator->Generate();
        if (!bestFit || maxSize <= minSize)
            break;
        if (ok)
            minSize = size;
        else
            maxSize = size - 1;
        size = minSize + int(std::ceil(double(maxSize - minSize) / 2.0));
    }
    data.fontSizeUsedForBestFit = size;

    if (generator->GetCurrentLineHeight() > layoutExtents.y)
        row = 0;
    const Rectf textRect = generator->GetTextRect();
    float width = scaledWidth;
    float height = scaledHeight;
    if (settings.heightMode == 1 && settings.fitExtentsToText)
        height = textRect.height;
    if (settings.widthMode == 1 && settings.fitExtentsToText)
        width = textRect.width;
    data.width = width;
    data.height = height;

    const float fractions[3] = {0.0f, 0.5f, 1.0f};
    const float offsetX = RoundHalfUpToFloat(width * fractions[column]) - width * settings.pivotX;
    const float offsetY =
        RoundHalfUpToFloat((height - textRect.height) * fractions[row]) - (1.0f - settings.pivotY) * height;

    const int written = generator->GetVertexCount();
    for (int i = 0; i < written; ++i) {
        data.vertices[i].position.x += offsetX;
        data.vertices[i].position.y = -(data.vertices[i].position.y + offsetY);
    }
    const dynamic_array<Vector2f>& cursors = generator->GetCursorPositions();
    const dynamic_array<float>& advances = generator->GetAdvances();
    data.characters.resize_uninitialized(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i) {
        data.characters[i].cursorPos = Vector2f(cursors[i].x + offsetX, -(cursors[i].y + offsetY));
        data.characters[i].charWidth = i < advances.size() ? advances[i] : 0.0f;
    }
    const dynamic_array<UILineInfo>& lines = generator->GetLines();
    data.lines.resize_uninitialized(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        data.lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offsetY)};

    data.vertexCount = written;
    data.vertices.resize_uninitialized(size_t(written));
    data.populated = true;
    return true;
}
