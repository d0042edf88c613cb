#pragma once

#include <cstdint>
#include <string>

// What a control shows: text, tooltip (both 16-bit) and an image (a texture's instance ID, 0 for none).
struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;
};
