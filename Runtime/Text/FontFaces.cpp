#include "Runtime/Text/FontFaces.h"

#include "Platform/Registry/RegistryAccess.h"
#include "Platform/Win32/SystemQueries.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A file claims its own face count: the faces opened from one file are held to this many.
constexpr long kMaxFacesPerFile = 4096;

const char* const kCanonicalStyleNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
const char* const kStyleSuffixes[4] = {"", " Bold", " Italic", " Bold Italic"};

struct FaceGlobals
{
    std::unique_ptr<OSFontIndex> index;
    FontNameList fallbackNames;
    FT_Bitmap scratch{};
    bool scratchReady = false;
    bool smoothingRead = false;
    EngineString smoothing;
};

FaceGlobals& Globals()
{
    static FaceGlobals globals;
    return globals;
}

int StyleOfFace(const FT_FaceRec_* face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kFontStyleItalic;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kFontStyleBold;
    return style;
}

bool HasFontExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    EngineString extension(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

void BuildOSFontIndex(OSFontIndex& index)
{
    FT_Library library = GetFontLibrary();
    if (!library)
        return;
    FontNameList files;
    GetOSFontFiles(files);
    for (const EngineString& path : files) {
        long count = 1;
        for (long i = 0; i < count && i < kMaxFacesPerFile; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), i, &face) != 0)
                continue;
            count = face->num_faces;
            if (face->family_name && (face->face_flags & FT_FACE_FLAG_SCALABLE))
                EnterOSFontEntry(index, FontFaceKey{face->family_name, StyleOfFace(face)}, path.c_str(), i,
                                 face->style_name ? face->style_name : "");
            FT_Done_Face(face);
        }
    }
}

FT_Face LoadOSFontFace(Font& font, const FontFaceKey& key)
{
    const OSFontEntry* entry = FindOSFontFile(key);
    if (!entry)
        return nullptr;
    FT_Face face = nullptr;
    if (!GetFontLibrary() || FT_New_Face(GetFontLibrary(), entry->path.c_str(), entry->faceIndex, &face) != 0)
        face = nullptr;
    font.FaceCache().Enter(key, face);
    return face;
}

const EngineString& FontSmoothing()
{
    FaceGlobals& globals = Globals();
    if (!globals.smoothingRead) {
        globals.smoothing = RegistryReadStringAnyRoot("Control Panel\\Desktop", "FontSmoothing", "2", false);
        globals.smoothingRead = true;
    }
    return globals.smoothing;
}

void CutWord(EngineString& name, const char* word, int bit, int& style)
{
    const size_t at = name.find(word);
    if (at == EngineString::npos)
        return;
    name.erase(at, std::strlen(word));
    style |= bit;
}

bool GetFontMetrics(Font& font, const FontNameList& names, int size, float& ascent, float& lineSpacing)
{
    for (const EngineString& name : names) {
        FT_Face face = FindFace(font, FontFaceKey{name, 0});
        if (!face)
            continue;
        // The size is stored data and the units come from the face: neither may divide by zero. The glyphs'
        // remembered size no longer holds.
        face->generic.data = nullptr;
        if (size <= 0 || FT_Set_Pixel_Sizes(face, FT_UInt(size), 0) != 0 || face->units_per_EM == 0) {
            ascent = 0.0f;
            lineSpacing = 0.0f;
            return true;
        }
        const float ppem = float(face->size->metrics.y_ppem);
        ascent = ppem * float(face->ascender) / float(face->units_per_EM);
        lineSpacing = ppem * float(face->height) / float(face->units_per_EM);
        return true;
    }
    return false;
}
} // namespace

FontFaceCache::~FontFaceCache()
{
    // Destroying the library closed every face it opened.
    if (m_LibraryGeneration != GetFontLibraryGeneration() || !GetFontLibrary())
        return;
    for (auto& entry : m_Faces)
        if (entry.second)
            FT_Done_Face(entry.second);
}

FT_FaceRec_* FontFaceCache::Find(const FontFaceKey& key, bool& found) const
{
    auto it = m_Faces.find(key);
    found = it != m_Faces.end();
    return found ? it->second : nullptr;
}

void FontFaceCache::Enter(const FontFaceKey& key, FT_FaceRec_* face)
{
    m_LibraryGeneration = GetFontLibraryGeneration();
    auto [it, added] = m_Faces.emplace(key, face);
    if (!added) {
        if (it->second && it->second != face)
            FT_Done_Face(it->second);
        it->second = face;
    }
}

const uint8_t* FontFaceCache::KeepData(const char* data, size_t size)
{
    m_Data.emplace_back(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(m_Data.back().get(), data, size);
    return m_Data.back().get();
}

const FontNameList& GetFallbackFontNames()
{
    FontNameList& names = Globals().fallbackNames;
    if (names.empty())
        for (const char* name : {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
                                 "Malgun Gothic", "MS Gothic", "Nirmala UI", "LastResort"})
            names.emplace_back(name);
    return names;
}

void GetOSFontFiles(FontNameList& paths)
{
    paths.clear();
    FileSystem* files = GetFileSystem();
    if (!files)
        return;
    const EngineString folder = GetSystemFontFolder();
    FileEntryInfoList entries;
    if (!files->Enumerate(folder.c_str(), entries, false, 0))
        return;
    for (const FileEntryInfo& entry : entries)
        if (!entry.isDirectory && HasFontExtension(entry.path))
            paths.emplace_back(entry.path);
    std::sort(paths.begin(), paths.end());
}

void EnterOSFontEntry(OSFontIndex& index, const FontFaceKey& key, const char* path, long faceIndex,
                      const char* styleName)
{
    auto [it, added] = index.emplace(key, OSFontEntry{path, faceIndex});
    if (added || (it->second.faceIndex == faceIndex && it->second.path == path))
        return;
    if (std::strcmp(styleName, kCanonicalStyleNames[key.style & 3]) == 0)
        it->second = OSFontEntry{path, faceIndex};
}

const OSFontIndex& GetOSFontIndex()
{
    FaceGlobals& globals = Globals();
    if (!globals.index) {
        globals.index = std::make_unique<OSFontIndex>();
        BuildOSFontIndex(*globals.index);
    }
    return *globals.index;
}

const OSFontEntry* FindOSFontFile(const FontFaceKey& key)
{
    const OSFontIndex& index = GetOSFontIndex();
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second;
}

void GetOSInstalledFontNames(FontNameList& names)
{
    for (const auto& entry : GetOSFontIndex())
        names.push_back(entry.first.family + kStyleSuffixes[entry.first.style & 3]);
}

FT_FaceRec_* FindFace(Font& font, const FontFaceKey& key)
{
    bool found = false;
    FT_Face face = font.FaceCache().Find(key, found);
    if (found)
        return face;
    for (const PPtr<Font>& fallback : font.GetFallbackFonts()) {
        Font* other = fallback.Resolve();
        if (!other || other == &font)
            continue;
        face = other->FaceCache().Find(key, found);
        if (found && face)
            return face;
    }
    return LoadOSFontFace(font, key);
}

FT_FaceRec_* FindFaceWithCharacter(Font& font, const FontFaceKey& key, unsigned character)
{
    FT_Face face = FindFace(font, key);
    if (face && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.style != 0) {
        face = FindFace(font, FontFaceKey{key.family, 0});
        if (face && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

FT_FaceRec_* FindFaceForCharacter(Font& font, const FontNameList& names, int style, unsigned character)
{
    for (const EngineString& name : names) {
        if (FT_Face face = FindFaceWithCharacter(font, FontFaceKey{name, style}, character))
            return face;
        EngineString cut = name;
        int cutStyle = style;
        CutWord(cut, " Bold", kFontStyleBold, cutStyle);
        CutWord(cut, " Italic", kFontStyleItalic, cutStyle);
        if (FT_Face face = FindFaceWithCharacter(font, FontFaceKey{cut, cutStyle}, character))
            return face;
    }
    for (const EngineString& name : GetFallbackFontNames())
        if (FT_Face face = FindFaceWithCharacter(font, FontFaceKey{name, style}, character))
            return face;
    return nullptr;
}

int32_t GetFontRenderingLoadFlags(int mode)
{
    switch (mode) {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        return FontSmoothing() == "2" ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    default:
        ORBEL_ERROR("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

SyntheticStyle GetSyntheticStyle(int requestedStyle, long faceStyleFlags)
{
    SyntheticStyle style;
    if ((requestedStyle & kFontStyleBold) && !(faceStyleFlags & FT_STYLE_FLAG_BOLD))
        style.xx = 0x14000;
    if ((requestedStyle & kFontStyleItalic) && !(faceStyleFlags & FT_STYLE_FLAG_ITALIC))
        style.xy = 0x4000;
    return style;
}

FT_FaceRec_* Font::FindGlyphFace(unsigned character, int style)
{
    if (FT_Face face = FindFaceForCharacter(*this, m_FontNames, style, character))
        return face;
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    if (!builtins.IsRegistered() || builtins.GetResourceInstanceID(kClassID, "Arial.ttf") == 0)
        return nullptr;
    Font* arial = static_cast<Font*>(builtins.GetResource(kClassID, "Arial.ttf"));
    if (!arial || arial == this)
        return nullptr;
    return FindFaceForCharacter(*arial, arial->m_FontNames, style, character);
}

bool Font::RasterizeGlyph(unsigned character, int size, float scale, int style, RasterizedGlyph& out)
{
    if (size == 0)
        size = m_FontSize;
    // The scale comes from scripts and layouts: it sizes the bitmap and divides the outputs.
    const float pixels = float(size) * scale;
    if (!(scale > 0.0f) || !(pixels > 0.0f) || pixels > kMaxRasterizedGlyphPixels)
        return false;
    FT_Library library = GetFontLibrary();
    FT_Face face = library ? FindGlyphFace(character, style) : nullptr;
    if (!face)
        return false;
    const SyntheticStyle synthetic = GetSyntheticStyle(style, face->style_flags);
    FT_Matrix matrix{synthetic.xx, synthetic.xy, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    // Sizing a face again to the size it has is skipped: the face remembers its last size in its client word.
    const FT_F26Dot6 charSize = FT_F26Dot6(pixels * 64.0f);
    const uintptr_t sized = uintptr_t(face->generic.data);
    if (sized != uintptr_t(charSize) + 1) {
        face->generic.data = nullptr;
        if (FT_Set_Char_Size(face, 0, charSize, 72, 72) != 0)
            return false;
        face->generic.data = reinterpret_cast<void*>(uintptr_t(charSize) + 1);
    }
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const int32_t flags = GetFontRenderingLoadFlags(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, flags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return false;
    const FT_Bitmap* bitmap = &slot->bitmap;
    // An empty bitmap is not converted: the scratch would keep the size of the glyph before it.
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY && bitmap->width != 0 && bitmap->rows != 0) {
        FaceGlobals& globals = Globals();
        if (!globals.scratchReady) {
            FT_Bitmap_Init(&globals.scratch);
            globals.scratchReady = true;
        }
        if (FT_Bitmap_Convert(library, bitmap, &globals.scratch, 4) != 0)
            return false;
        bitmap = &globals.scratch;
        const int grays = globals.scratch.num_grays;
        if (grays != 256 && grays > 1) {
            const size_t bytes = size_t(std::abs(globals.scratch.pitch)) * globals.scratch.rows;
            for (size_t i = 0; i < bytes; ++i)
                globals.scratch.buffer[i] =
                    uint8_t(int(float(globals.scratch.buffer[i]) * (1.0f / float(grays - 1)) * 255.0f));
        }
    }
    // Rows are read pitch bytes apart, downwards: a bitmap laid out otherwise is not one the packer can copy.
    if (bitmap->pitch < int(bitmap->width) ||
        (bitmap->width != 0 && bitmap->rows != 0 && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY))
        return false;
    out.width = int(bitmap->width);
    out.rows = int(bitmap->rows);
    out.pitch = bitmap->pitch;
    out.left = float(slot->bitmap_left) / scale;
    out.top = float(slot->bitmap_top) / scale;
    out.vertWidth = float(out.width) / scale;
    out.vertHeight = -float(out.rows) / scale;
    out.advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f / scale + 0.5f);
    out.pixels = out.width * out.rows != 0 ? bitmap->buffer : nullptr;
    return true;
}

void Font::SetupDynamicFont()
{
    FT_Library library = GetFontLibrary();
    if (library && !m_FontData.empty() && m_FaceCache.Empty()) {
        const uint8_t* bytes = m_FaceCache.KeepData(m_FontData.data(), m_FontData.size());
        const FT_Long size = FT_Long(m_FontData.size());
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, bytes, size, 0, &face) != 0) {
            ORBEL_ERROR("Failed to load font from memory");
        } else {
            const EngineString family = face->family_name ? face->family_name : "Unreadeable font name.";
            if (m_FontNames.empty() || m_FontNames.front() != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = StyleOfFace(face);
            m_FaceCache.Enter(FontFaceKey{family, style}, face);
            FT_Face regular = nullptr;
            if (style != 0 && FT_New_Memory_Face(library, bytes, size, 0, &regular) == 0)
                m_FaceCache.Enter(FontFaceKey{family, 0}, regular);
        }
    }
    if (m_Ascent == 0.0f && !GetFontMetrics(*this, m_FontNames, m_FontSize, m_Ascent, m_LineSpacing))
        GetFontMetrics(*this, GetFallbackFontNames(), m_FontSize, m_Ascent, m_LineSpacing);
}

Font* CreateDynamicFontFromOSFont(const FontNameList& names, int size)
{
    auto* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    auto* material =
        static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    for (NamedObject* object :
         {static_cast<NamedObject*>(font), static_cast<NamedObject*>(texture), static_cast<NamedObject*>(material)}) {
        if (!object)
            continue;
        object->Reset();
        object->AwakeAfterLoad(0);
        if (!names.empty())
            object->SetName(names.front().c_str());
    }
    if (!font)
        return nullptr;
    font->SetConvertCase(Font::kDynamicConvertCase);
    font->SetFontNames(names);
    font->SetTexture(texture);
    font->SetDefaultMaterial(material);
    font->SetFontSize(std::min(size, int(Font::kMaxGlyphSize)));
    font->SetupDynamicFont();
    font->ResetCachedTexture();
    if (!material || !texture)
        return font;
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    if (builtins.IsRegistered() && builtins.GetResourceInstanceID(Shader::kClassID, "Font.shader") != 0)
        if (Object* shader = builtins.GetResource(Shader::kClassID, "Font.shader"))
            material->SetShader(shader->GetInstanceID());
    material->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
    return font;
}

void CleanupFontFaces()
{
    FaceGlobals& globals = Globals();
    globals.index.reset();
    globals.fallbackNames.clear();
    globals.fallbackNames.shrink_to_fit();
    if (globals.scratchReady && GetFontLibrary())
        FT_Bitmap_Done(GetFontLibrary(), &globals.scratch);
    globals.scratchReady = false;
    globals.smoothingRead = false;
    globals.smoothing.clear();
}
