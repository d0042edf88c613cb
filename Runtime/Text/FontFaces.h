#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// FreeType's handles, without its headers.
struct FT_FaceRec_;
class Font;

// Style bits of a face key: 1 bold, 2 italic.
constexpr int kFontStyleBold = 1;
constexpr int kFontStyleItalic = 2;

// A face is found by family name (compared byte by byte) and style; keys order by name, then style.
struct FontFaceKey
{
    EngineString family;
    int style = 0;
    bool operator<(const FontFaceKey& other) const
    {
        return family != other.family ? family < other.family : style < other.style;
    }
};

// The faces a font has opened, by key (a null face: an OS file that no longer opened). The font owns them, and
// the copy of its font data that memory faces read from, so that data read again cannot pull bytes from under
// an open face.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;
    ~FontFaceCache();

    bool Empty() const { return m_Faces.empty(); }
    // The face stored under the key; found tells a stored null apart from no entry.
    FT_FaceRec_* Find(const FontFaceKey& key, bool& found) const;
    // Stores the face (closing the one it replaces).
    void Enter(const FontFaceKey& key, FT_FaceRec_* face);
    // The bytes memory faces are opened over; kept until the cache goes.
    const uint8_t* KeepData(const char* data, size_t size);
    size_t Size() const { return m_Faces.size(); }

private:
    std::map<FontFaceKey, FT_FaceRec_*, std::less<FontFaceKey>,
             stl_allocator<std::pair<const FontFaceKey, FT_FaceRec_*>, kMemFont>>
        m_Faces;
    std::vector<std::unique_ptr<uint8_t[]>, stl_allocator<std::unique_ptr<uint8_t[]>, kMemFont>> m_Data;
    // The library generation the faces were opened in; a font outliving its library leaves them to it.
    int m_LibraryGeneration = -1;
};

using FontNameList = std::vector<EngineString, stl_allocator<EngineString, kMemFont>>;

// An OS font file and the face inside it.
struct OSFontEntry
{
    EngineString path;
    long faceIndex = 0;
};
using OSFontIndex = std::map<FontFaceKey, OSFontEntry, std::less<FontFaceKey>,
                             stl_allocator<std::pair<const FontFaceKey, OSFontEntry>, kMemFont>>;

// Names tried when none of a font's own names has a character.
const FontNameList& GetFallbackFontNames();
// The font files directly inside the system font folder (sorted; extensions ttf, ttc, otf, dfont in any case).
void GetOSFontFiles(FontNameList& paths);
// Enters one face: a new key is taken; an existing one is replaced only by a face whose style name is the
// canonical name of the key's style ("Regular", "Bold", "Italic", "Bold Italic").
void EnterOSFontEntry(OSFontIndex& index, const FontFaceKey& key, const char* path, long faceIndex,
                      const char* styleName);
// The index of the system's scalable faces, built on first use.
const OSFontIndex& GetOSFontIndex();
// The file of the key; null when it is not indexed.
const OSFontEntry* FindOSFontFile(const FontFaceKey& key);
// One name per indexed face: the family and its style's suffix (" Bold", " Italic", " Bold Italic").
void GetOSInstalledFontNames(FontNameList& names);

// The face search of a glyph: the font's own faces, its fallback fonts' faces, the OS index, the fallback names.
FT_FaceRec_* FindFace(Font& font, const FontFaceKey& key);
FT_FaceRec_* FindFaceWithCharacter(Font& font, const FontFaceKey& key, unsigned character);
FT_FaceRec_* FindFaceForCharacter(Font& font, const FontNameList& names, int style, unsigned character);

// The FreeType load flags of a rendering mode (0 no hinting, 1 hinted, 2 monochrome, 3 what the system's font
// smoothing says); other modes report "Unknown font rendering mode." and use mode 0's.
int32_t GetFontRenderingLoadFlags(int mode);

// The synthetic style transform (16.16 xx and xy) for a requested style on a face with the given style flags.
struct SyntheticStyle
{
    long xx = 0x10000;
    long xy = 0;
};
SyntheticStyle GetSyntheticStyle(int requestedStyle, long faceStyleFlags);

// A glyph's rasterised pixels and the numbers the packer stores.
struct RasterizedGlyph
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    float left = 0.0f;
    float top = 0.0f;
    float vertWidth = 0.0f;
    float vertHeight = 0.0f;
    float advance = 0.0f;
};

// Largest glyph edge in pixels (size times scale) handed to FreeType.
constexpr float kMaxRasterizedGlyphPixels = 4096.0f;

// A font of the given names and size made from the OS fonts (with a texture and a material of its own).
Font* CreateDynamicFontFromOSFont(const FontNameList& names, int size);

// Drops the OS index, the fallback names, the scratch bitmap and the font-smoothing value (Font's class clean-up;
// tests call it to start over).
void CleanupFontFaces();
