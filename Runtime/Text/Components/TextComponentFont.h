#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class Font;

// The built-in "Arial.ttf" the text components fall back to: looked up once (on first need) and remembered.
// `firstLookup` tells the caller whether this call made the lookup.
Font* GetDefaultTextComponentFont(bool* firstLookup = nullptr);
// Forgets the remembered font (the module's clean-up; tests that change the built-in resources).
void ForgetDefaultTextComponentFont();
// The UTF-8 text as UTF-16 code units in `out`, which keeps its storage between calls.
void ConvertTextToUTF16(std::string_view text, std::vector<uint16_t>& out);
