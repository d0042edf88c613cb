#include "Runtime/Text/CachedText.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FloatRounding.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr int kExpiryFrames = 5;
constexpr int kMeshHideFlags = 61;
constexpr uint32_t kTextChannelMask = 13; // position, colour, first texture coordinate
constexpr int kMaxTextMeshVertices = 65532;
constexpr int kStackIndexBytes = 2000;

class CachedTextList
{
public:
    dynamic_array<CachedText*> entries{kMemFont};
    // Beside each entry a hash of its text, font and length: a scan reads this compact array and compares the
    // fields of an entry only where it matches.
    dynamic_array<uint32_t> hashes{kMemFont};
    bool defaultFontLookedUp = false;
    PPtr<Font> defaultFont;
};

CachedTextList& Cache()
{
    static CachedTextList cache;
    return cache;
}

int RenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetRenderedFrameCount() : 0;
}

Font* DefaultFont()
{
    CachedTextList& cache = Cache();
    if (!cache.defaultFontLookedUp) {
        cache.defaultFontLookedUp = true;
        BuiltinResourceManager& builtins = GetBuiltinResourceManager();
        if (builtins.IsRegistered() && builtins.GetResourceInstanceID(Font::kClassID, "Arial.ttf") != 0)
            cache.defaultFont = static_cast<Font*>(builtins.GetResource(Font::kClassID, "Arial.ttf"));
    }
    return cache.defaultFont.Resolve();
}

// FNV-1a over the font's ID, the length and the 16-bit characters.
uint32_t HashText(const uint16_t* text, int length, int fontID)
{
    uint32_t hash = 2166136261u ^ uint32_t(fontID);
    hash = (hash ^ uint32_t(length)) * 16777619u;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ text[i]) * 16777619u;
    return hash;
}

void DeleteEntry(CachedText* entry)
{
    DeleteWithLabel(entry, kMemFont);
}

// floor(v + 0.5) for pixel-correct entries; floats past 2^23 (and NaN) are whole already.
float RoundIf(bool round, float value)
{
    if (!round || !(std::fabs(value) < 8388608.0f))
        return value;
    return RoundHalfUpToFloat(value);
}

// Equal keys, a NaN matching a NaN: a script's NaN setting would otherwise make a new entry on every request.
bool SameKey(float a, float b)
{
    return a == b || (a != a && b != b);
}

// Truncation of a script's tab size, held to the int range (NaN as 0).
int TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(value);
}
} // namespace

CachedText::CachedText() : m_Text(kMemUTF16String), m_CursorPositions(kMemDynamicArray)
{
}

// By instance ID: the engine's shutdown destroys every object, the cached meshes too, before the module's clean-up
// flushes the cache.
CachedText::~CachedText()
{
    if (Mesh* mesh = GetMesh())
        DestroyObjectWithChecks(mesh);
}

Mesh* CachedText::GetMesh() const
{
    return m_Mesh && StillExists(m_MeshID, m_Mesh) ? m_Mesh : nullptr;
}

bool CachedText::Matches(const CachedTextRequest& request, int fontID, bool anyAnchor) const
{
    // Cheap fields first, the text last.
    if (m_Font.GetInstanceID() != fontID)
        return false;
    if (!anyAnchor && (m_Anchor != request.anchor || m_Alignment != request.alignment))
        return false;
    if (!SameKey(m_WrapWidth, request.wrapWidth) || !SameKey(m_TabSize, request.tabSize) ||
        !SameKey(m_LineSpacing, request.lineSpacing))
        return false;
    if (m_FontSize != request.fontSize || !SameKey(m_PixelGridScale, request.pixelGridScale) ||
        m_FontStyle != request.fontStyle || m_RichText != request.richText || m_PixelCorrect != request.pixelCorrect)
        return false;
    if (std::memcmp(&m_Color, &request.color, sizeof(PackedColor32)) != 0)
        return false;
    return m_Text.size() == size_t(request.length) &&
           (request.length == 0 || std::memcmp(m_Text.data(), request.text, size_t(request.length) * 2) == 0);
}

void CachedText::Build(Font& font)
{
    const size_t length = m_Text.size();
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(length * 4 + 4);
    TextGenerationSettings settings;
    settings.text = m_Text.data();
    settings.length = int(length);
    settings.font = &font;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.scaleFactor = 1.0f;
    settings.extents = Vector2f(m_WrapWidth, std::numeric_limits<float>::max());
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    settings.tabSize = TruncateToInt(m_TabSize);
    settings.pixelCorrect = m_PixelCorrect;
    settings.pixelGridScale = m_PixelGridScale;
    settings.sizeRatio = 1.0f;
    settings.deviceColorOrder = true;
    settings.generateOutsideExtents = false;
    settings.alignByGlyphBounds = false;
    TextMeshGenerator generator(settings, vertices);
    // Material 0's triangles, a pair per character, go to scratch: on the stack for short texts, else from the
    // temporary allocator; the mesh copies them before the scratch goes.
    alignas(16) uint8_t stackIndices[kStackIndexBytes];
    void* heapIndices = nullptr;
    if (generator.Prepare()) {
        const size_t indexCount = length * 6;
        const size_t bytes = indexCount * sizeof(uint16_t) + 15;
        void* scratch = stackIndices;
        if (bytes >= sizeof(stackIndices))
            scratch = heapIndices = ORBEL_MALLOC(kMemTempAlloc, bytes);
        if (scratch)
            generator.LendIndexScratch(static_cast<uint16_t*>(scratch), indexCount);
        generator.Generate();
    }
    m_TextRect = generator.GetTextRect();
    FillMesh(vertices.data(), std::min(generator.GetVertexCount(), int(vertices.size())), generator);
    const dynamic_array<Vector2f>& cursors = generator.GetCursorPositions();
    m_CursorPositions.assign(cursors.begin(), cursors.end());
    if (heapIndices)
        FreeWithLabel(heapIndices, kMemTempAlloc);
}

void CachedText::FillMesh(const UIVertex* vertices, int written, const TextMeshGenerator& generator)
{
    if (!GetMesh()) {
        m_Mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(kMemBaseObject, ObjectCreationMode::Default));
        if (!m_Mesh)
            return;
        Object::IssueInstanceID(m_Mesh);
        m_MeshID = m_Mesh->GetInstanceID();
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(0);
        m_Mesh->SetHideFlags(kMeshHideFlags);
        m_Mesh->SetChangeFlags(m_Mesh->GetChangeFlags() | kMeshStreamUpdate);
    }
    Mesh& mesh = *m_Mesh;
    const uint32_t count = uint32_t(std::clamp(written, 0, kMaxTextMeshVertices));
    if (!mesh.ResizeVertices(count, kTextChannelMask, 0, kDefaultChannelFormats, mesh.GetStreamsLayout()))
        return;
    StrideIterator<Vector3f> position = mesh.GetVertexBegin();
    StrideIterator<uint32_t> color = mesh.GetColorBegin();
    StrideIterator<Vector2f> uv = mesh.GetUVAccessor(0);
    if (count != 0 && position.GetPointer() && color.GetPointer() && uv.GetPointer()) {
        for (uint32_t i = 0; i < count; ++i, ++position, ++color, ++uv) {
            position.Set(vertices[i].position);
            uint32_t packed = 0;
            std::memcpy(&packed, &vertices[i].color, sizeof(packed));
            color.Set(packed);
            uv.Set(vertices[i].uv0);
        }
    }
    // The layout wrote its colours in the device's byte order.
    const uint32_t swizzled = GetGpuCaps().needsBGRAVertexColors ? uint32_t(kMeshColorsSwizzled) : 0u;
    mesh.SetChangeFlags((mesh.GetChangeFlags() & ~kMeshColorsSwizzled) | swizzled);
    const int subMeshes = std::clamp(generator.GetSubMeshCount(), 1, TextMeshGenerator::kMaxMaterials);
    mesh.SetSubMeshCount(subMeshes, false);
    for (int material = 0; material < subMeshes; ++material) {
        const dynamic_array<uint16_t>& indices = generator.GetIndices(material);
        if (!indices.empty())
            mesh.SetIndices16(indices.data(), indices.size(), material, kPrimitiveTriangles);
    }
    const Rectf& r = m_TextRect;
    mesh.SetBounds(
        AABB(Vector3f(r.x + r.width / 2, r.y + r.height / 2, 0.0f), Vector3f(r.width / 2, r.height / 2, 0.0f)));
    mesh.SetChannelsDirty(kTextChannelMask, false);
}

Vector2f CachedText::GetTextOffset(const Rectf& r) const
{
    const float th = m_TextRect.height;
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const int column = m_Anchor % 3;
    const int row = m_Anchor / 3;
    const float x = column == 0 ? r.x : column == 1 ? r.x + r.width / 2 : r.x + r.width;
    const float y = row == 0 ? r.y : row == 1 ? (r.height + 2 * r.y - th) / 2 : r.height + r.y - th;
    return Vector2f(RoundIf(m_PixelCorrect, x), RoundIf(m_PixelCorrect, y));
}

Vector2f CachedText::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    int i = std::clamp(index, 0, int(m_Text.size()));
    if (4 * int64_t(i) + 4 > 65535)
        i = std::min(i, TextMeshGenerator::kMaxCharacters);
    // A cut layout holds fewer cursors than characters: the last one answers for the rest.
    i = std::min(i, int(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f& cursor = m_CursorPositions[size_t(i)];
    return Vector2f(cursor.x + offset.x, cursor.y + offset.y);
}

float CachedText::LineHeight() const
{
    const Font* font = m_Font.Resolve();
    if (!font)
        return 0.0f;
    const int size = std::min(m_FontSize, Font::kMaxGlyphSize);
    float height = font->GetLineSpacing();
    if (m_FontSize != 0 && font->GetFontSize() != 0)
        height = font->GetLineSpacing() * float(size) / float(font->GetFontSize());
    return m_PixelCorrect ? RoundIf(true, height) : height;
}

int CachedText::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const float qx = point.x - offset.x;
    const float qy = point.y - offset.y;
    const float lineHeight = LineHeight();
    const dynamic_array<Vector2f>& cursors = m_CursorPositions;
    const int n = int(cursors.size());
    int lo = 0;
    int hi = n - 1;
    // Every branch moves lo up or hi down, so the search ends whatever the point (NaN included).
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const Vector2f& c = cursors[size_t(mid)];
        if (c.y <= qy - lineHeight) {
            lo = mid + 1;
            continue;
        }
        if (c.y > qy) {
            hi = mid - 1;
            continue;
        }
        const Vector2f& next = cursors[size_t(mid == n - 1 ? mid : mid + 1)];
        const float nextX = next.y == c.y ? next.x : 10000.0f;
        if ((c.x + nextX) / 2 < qx) {
            lo = mid + 1;
            continue;
        }
        const Vector2f& previous = cursors[size_t(mid == 0 ? 0 : mid - 1)];
        const float previousX = previous.y == c.y ? previous.x : -10000.0f;
        if ((previousX + c.x) / 2 <= qx)
            return mid;
        hi = mid - 1;
    }
    return hi < 0 ? 0 : hi;
}

// The cache itself; a class so that CachedText lets it set the key fields.
class CachedTextCache
{
public:
    static CachedText* Get(const CachedTextRequest& given)
    {
        CachedTextRequest request = given;
        if (request.length < 0 || !request.text)
            request.length = 0;
        Font* font = request.font ? request.font : DefaultFont();
        if (!font)
            return nullptr;
        bool overrideRequested = false;
        if (font->IsDynamic()) {
            request.fontSize = std::min(request.fontSize, Font::kMaxGlyphSize);
        } else {
            overrideRequested = request.fontSize != 0 || request.fontStyle != 0;
            request.fontSize = 0;
            request.fontStyle = 0;
        }
        if (request.alignment == 3 && request.anchor >= 0 && request.anchor <= 8)
            request.alignment = request.anchor % 3;
        const bool anyAnchor = request.anchor == 9;
        const int fontID = font->GetInstanceID();
        const int frame = RenderedFrameCount();
        CachedTextList& cache = Cache();
        const uint32_t hash = HashText(request.text, request.length, fontID);
        const size_t count = cache.entries.size();
        for (size_t i = 0; i < count; ++i) {
            CachedText* entry = cache.entries[i];
            if (cache.hashes[i] == hash && entry->Matches(request, fontID, anyAnchor)) {
                entry->m_LastUsedFrame = frame;
                return entry;
            }
        }
        if (overrideRequested)
            ORBEL_WARNING("Font size and style overrides are only supported for dynamic fonts.");
        CachedText* entry = NewWithLabel<CachedText>(kMemFont);
        if (!entry)
            return nullptr;
        entry->m_Font = font;
        entry->m_Anchor = anyAnchor ? 0 : request.anchor;
        entry->m_PixelCorrect = request.pixelCorrect;
        entry->m_WrapWidth = request.wrapWidth;
        entry->m_Alignment = request.alignment;
        entry->m_LineSpacing = request.lineSpacing;
        entry->m_TabSize = request.tabSize;
        entry->m_RichText = request.richText;
        entry->m_FontSize = request.fontSize;
        entry->m_PixelGridScale = request.pixelGridScale;
        entry->m_FontStyle = request.fontStyle;
        entry->m_Color = request.color;
        entry->m_Text.assign(request.text, request.text + request.length);
        entry->Build(*font);
        entry->m_LastUsedFrame = frame;
        cache.entries.push_back(entry);
        cache.hashes.push_back(hash);
        return entry;
    }

    static void Expire()
    {
        CachedTextList& cache = Cache();
        const int64_t frame = RenderedFrameCount();
        for (size_t i = cache.entries.size(); i-- > 0;) {
            if (frame - int64_t(cache.entries[i]->m_LastUsedFrame) > kExpiryFrames) {
                CachedText* entry = cache.entries[i];
                cache.entries.erase(cache.entries.begin() + ptrdiff_t(i));
                cache.hashes.erase(cache.hashes.begin() + ptrdiff_t(i));
                DeleteEntry(entry);
            }
        }
    }
};

CachedText* GetCachedText(const CachedTextRequest& request)
{
    return CachedTextCache::Get(request);
}

void FlushCachedTexts()
{
    CachedTextList& cache = Cache();
    // Each entry leaves the list before it is deleted: destroying its mesh may reach code that asks the cache.
    while (!cache.entries.empty()) {
        CachedText* entry = cache.entries.back();
        cache.entries.pop_back();
        cache.hashes.pop_back();
        DeleteEntry(entry);
    }
}

void ExpireCachedTexts()
{
    CachedTextCache::Expire();
}

size_t GetCachedTextCount()
{
    return Cache().entries.size();
}

void InitializeCachedTexts()
{
    GetPlayerLoopCallbacks().TextEarlyUpdate = &ExpireCachedTexts;
    EngineEventCallbacks::Get().levelObjectsIntegrated.Register(&FlushCachedTexts);
}

void CleanupCachedTexts()
{
    FlushCachedTexts();
    if (GetPlayerLoopCallbacks().TextEarlyUpdate == &ExpireCachedTexts)
        GetPlayerLoopCallbacks().TextEarlyUpdate = nullptr;
    EngineEventCallbacks::Get().levelObjectsIntegrated.Unregister(&FlushCachedTexts);
    Cache().defaultFontLookedUp = false;
    Cache().defaultFont = PPtr<Font>();
}
