// Arbitrary 16-bit text and cache keys (anchors past 8, sizes past 500, NaN wrap widths and grid scales) through
// the text cache with a font baked from DejaVu Sans, then cursor queries with arbitrary rectangles, indices and
// points. Meshes never hold more than 65532 vertices, every index names one of them, cursors are one per
// character and the end at most, cursor indices stay inside the cursor list and equal requests find their entry.
#include "fuzz/BakedFontSupport.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A float from four bytes, NaN and infinities included.
float TakeFloat(FuzzInput& input)
{
    const uint32_t high = uint32_t(input.TakeSize(65535));
    const uint32_t low = uint32_t(input.TakeSize(65535));
    const uint32_t bits = high << 16 | low;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Small whole values most of the time, so that layouts fit; any float otherwise.
float TakeKeyFloat(FuzzInput& input, float scale)
{
    return input.TakeFlag() ? TakeFloat(input) : float(input.TakeSize(400)) * scale;
}

void CheckEntry(const CachedText& entry)
{
    const Mesh* mesh = entry.GetMesh();
    Check(mesh != nullptr);
    Check(mesh->GetVertexCount() <= 65532);
    for (int subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh) {
        const uint16_t* indices = mesh->GetSubMeshIndexData(subMesh);
        const uint32_t count = mesh->GetSubMeshIndexCount(subMesh);
        for (uint32_t i = 0; indices && i < count; ++i)
            Check(indices[i] < mesh->GetVertexCount());
    }
    // A layout that did not start (its first line does not fit) leaves no cursors.
    Check(entry.GetCursorPositions().size() <= size_t(entry.GetTextLength()) + 1);
    Check(entry.GetAnchor() >= 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterMeshClassCallbacks, RegisterTextClasses);
    Font& font = *BakedFont();
    FuzzInput input(data, size);
    CachedTextRequest request;
    request.font = &font;
    request.anchor = int(input.TakeSize(12));
    request.alignment = int(input.TakeSize(4));
    request.wrapWidth = TakeKeyFloat(input, 2.0f);
    request.tabSize = TakeKeyFloat(input, 0.1f);
    request.lineSpacing = TakeKeyFloat(input, 0.01f);
    request.richText = input.TakeFlag();
    request.pixelCorrect = input.TakeFlag();
    request.color = PackedColor32(uint8_t(input.TakeSize(255)), 128, 64, uint8_t(input.TakeSize(255)));
    request.pixelGridScale = TakeKeyFloat(input, 0.01f);
    request.fontSize = int(input.TakeSize(800));
    request.fontStyle = int(input.TakeSize(3));
    const Rectf rect(TakeFloat(input), TakeFloat(input), TakeKeyFloat(input, 1.0f), TakeKeyFloat(input, 1.0f));
    const int index = int(input.TakeSize(65535)) - 100;
    const Vector2f point(TakeKeyFloat(input, 1.0f), TakeKeyFloat(input, 1.0f));

    dynamic_array<uint16_t> text(kMemTempAlloc);
    const uint8_t* rest = input.Rest();
    for (size_t i = 0; i + 1 < input.RestSize(); i += 2)
        text.push_back(uint16_t(rest[i] | rest[i + 1] << 8));
    request.text = text.data();
    request.length = int(text.size());

    CachedText* entry = GetCachedText(request);
    Check(entry != nullptr);
    CheckEntry(*entry);
    Check(GetCachedText(request) == entry);
    // Anchor 9 finds an entry of any anchor; the second request is then served by one too.
    CachedTextRequest any = request;
    any.anchor = 9;
    CachedText* anyEntry = GetCachedText(any);
    Check(anyEntry != nullptr);
    CheckEntry(*anyEntry);

    const size_t cursors = entry->GetCursorPositions().size();
    const int found = entry->GetCursorIndex(rect, point);
    Check(found >= 0 && (cursors == 0 ? found == 0 : size_t(found) < cursors));
    entry->GetCursorPosition(rect, index);
    entry->GetCursorPosition(rect, std::numeric_limits<int>::max());
    entry->GetCursorPosition(rect, std::numeric_limits<int>::min());
    entry->GetTextOffset(rect);
    FlushCachedTexts();
    Check(GetCachedTextCount() == 0);
    return 0;
}
