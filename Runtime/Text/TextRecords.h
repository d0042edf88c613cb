#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstdint>

// The records laid-out text is read as, shared with scripts: plain values copied element by element into
// managed arrays of the same layout.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    PackedColor32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is copied into managed records of 60 bytes");

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is copied into managed records of 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
};
static_assert(sizeof(UILineInfo) == 12, "UILineInfo is copied into managed records of 12 bytes");

// One rich-text tag found in the text.
struct TextFormatTag
{
    enum Flags : uint32_t
    {
        kBold = 1,
        kItalic = 2,
        kColor = 4,
        kSize = 8,
        kMaterial = 16,
        kQuad = 32,
        kClosing = 0x8000,
    };
    int32_t start = 0;
    int32_t length = 0;
    PackedColor32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    uint32_t flags = 0;
};
