#pragma once

// A font made from a TrueType file, the "font" member of a "Font" object; static (baked) unless "dynamic":
//
// "font": {
//   "file": "DejaVuSans.ttf",    a file name in the font folder the build gives the writer (no folders)
//   "size": 28,                  pixel size of the glyphs, 1 to 500
//   "characters": [32, 126],     first and last character code, at most 1024 codes, below 65536
//   "texture": { "m_FileID": 0, "m_PathID": 21 },  a "Texture2D" of this file that receives the glyphs
//   "dynamic": false
// }
//
// The dynamic form ("dynamic": true, no "characters") keeps the whole file as the font's data (m_ConvertCase -2)
// with its size, the face's family as its name and the face's ascent and line spacing at the size; the player
// renders its glyphs into the (empty) texture when text asks for them.
//
// The static form's glyphs are rendered with FreeType and packed into the texture as Alpha8 (format 1) without
// mipmaps, rows from the bottom up; the font gets one record per character the face has (uv in the texture, the
// quad from the pen on the baseline, the advance), its size, ascent, line spacing, its texture and the face's
// kerning pairs.
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Font;
class Object;

// The folder the font files are read from.
void SetDescribedFontFolder(const std::string& folder);

// Reads the "font" member (path names it in errors) and bakes it into font; objectAt finds this file's objects by
// path ID.
bool DescribeFont(const rapidjson::Value& description, Font& font, const std::function<Object*(int64_t)>& objectAt,
                  const std::string& path, std::string& error);
