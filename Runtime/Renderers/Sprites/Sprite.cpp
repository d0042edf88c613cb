#include "Runtime/Renderers/Sprites/Sprite.h"

#include "Runtime/Renderers/Sprites/SpriteOutline.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cmath>

const char* const kSpriteVertexArrayTooLarge =
    "Vertex array is too large. A sprite mesh may not have more than %d vertices.";

namespace sprite_detail {
constexpr char kBadIndexCount[] =
    "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.";
constexpr char kIndexOutOfBounds[] = "Invalid triangle index array. Some indices are referencing out of bounds "
                                     "vertices. IndexCount: %d, VertexCount: %d.";
constexpr char kVertexOutsideRect[] =
    "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).";

void ReportSpriteError(const EngineString& message, int instanceID)
{
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, instanceID);
}

// The first of the three mesh faults that no sprite may keep; empty when there is none.
EngineString FindMeshFault(size_t vertexCount, const uint16_t* indices, size_t indexCount)
{
    if (vertexCount > size_t(Sprite::kMaxVertices))
        return FormatString(kSpriteVertexArrayTooLarge, Sprite::kMaxVertices);
    if (indexCount % 3 != 0)
        return kBadIndexCount;
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return FormatString(kIndexOutOfBounds, int(indexCount), int(vertexCount));
    return EngineString();
}
} // namespace sprite_detail

using namespace sprite_detail;

void SpriteGeometry::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

SpriteRenderData::SpriteRenderData() : m_Geometry(new SpriteGeometry)
{
}

SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect),
      textureRectOffset(other.textureRectOffset), settingsRaw(other.settingsRaw), uvTransform(other.uvTransform),
      uvDirty(other.uvDirty), m_Geometry(other.AcquireGeometry())
{
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    SpriteGeometry* geometry = other.AcquireGeometry();
    m_Geometry->Release();
    m_Geometry = geometry;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    settingsRaw = other.settingsRaw;
    uvTransform = other.uvTransform;
    uvDirty = other.uvDirty;
    return *this;
}

SpriteRenderData::~SpriteRenderData()
{
    m_Geometry->Release();
}

void SpriteRenderData::UnshareGeometry()
{
    if (m_Geometry->refCount.load(std::memory_order_acquire) == 1)
        return;
    auto* copy = new SpriteGeometry;
    copy->vertices = m_Geometry->vertices;
    copy->indices = m_Geometry->indices;
    m_Geometry->Release();
    m_Geometry = copy;
}

Sprite::Sprite(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Sprite::~Sprite() = default;

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Sprite)

void Sprite::RegisterClass()
{
    RegisterDerivedClass<Sprite, NamedObject>("Sprite", false);
}

Texture2D* Sprite::ResolveTexture() const
{
    Object* object = ResolveNullable(m_RD.texture.GetInstanceID());
    return object && IsDerivedFrom(*object, Texture2D::kClassID) ? static_cast<Texture2D*>(object) : nullptr;
}

void Sprite::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (m_RD.uvDirty)
        GenerateUVsIfNeeded(false);
}

void Sprite::ValidateLoadedData()
{
    if (!std::isfinite(m_PixelsToUnits) || !(m_PixelsToUnits > 0.0f)) {
        ReportSpriteError(FormatString("Sprite '%s' has an invalid pixels per unit (%f); 100 is used", GetName(),
                                       double(m_PixelsToUnits)),
                          GetInstanceID());
        m_PixelsToUnits = kDefaultPixelsToUnits;
    }
    if (m_RD.GetPackingRotation() > kSpriteRotation90)
        m_RD.settingsRaw &= ~uint32_t(kSpritePackingRotationMask);
    const SpriteGeometry& geometry = m_RD.GetGeometry();
    const EngineString fault =
        FindMeshFault(geometry.vertices.size(), geometry.indices.data(), geometry.indices.size());
    if (!fault.empty()) {
        ReportSpriteError(fault, GetInstanceID());
        m_RD.UnshareGeometry();
        m_RD.GetGeometry().vertices.clear();
        m_RD.GetGeometry().indices.clear();
    }
    m_RD.uvDirty = true;
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        uint32_t extrude, int meshType, const Vector4f& border, bool isPolygon,
                        const std::vector<std::vector<Vector2f>>* paths)
{
    m_Rect = rect;
    m_Offset = Vector2f(rect.width * (pivot.x - 0.5f), rect.height * (pivot.y - 0.5f));
    m_Extrude = extrude;
    m_PixelsToUnits = pixelsToUnits;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = PPtr<Texture2D>(texture ? texture->GetInstanceID() : 0);
    const bool readable = texture && texture->IsReadable() && texture->GetImageData();
    if (isPolygon || (meshType == 1 && rect.width >= 32 && rect.height >= 32 && readable)) {
        m_RD.UnshareGeometry();
        SpriteGeometry& geometry = m_RD.GetGeometry();
        std::vector<std::vector<Vector2f>> given = paths ? *paths : std::vector<std::vector<Vector2f>>();
        Rectf covered;
        SpriteOutlineRequest request;
        request.texture = texture;
        request.pixelsToUnits = pixelsToUnits;
        request.rect = rect;
        request.offset = m_Offset;
        request.extrude = extrude;
        request.useGivenPaths = isPolygon;
        request.paths = isPolygon ? &given : nullptr;
        request.vertices = &geometry.vertices;
        request.indices = &geometry.indices;
        request.coveredRect = &covered;
        request.uvTransform = &m_RD.uvTransform;
        GenerateSpriteOutline(request);
        m_RD.textureRect = Rectf(covered.x + rect.x, covered.y + rect.y, covered.width, covered.height);
        m_RD.settingsRaw |= uint32_t(kSpriteMeshTight);
    } else {
        GenerateQuadMesh(rect, m_Offset, pixelsToUnits);
        m_RD.settingsRaw =
            (m_RD.settingsRaw & ~uint32_t(kSpriteMeshTight)) | ((meshType & 1) != 0 ? uint32_t(kSpriteMeshTight) : 0u);
        m_RD.textureRect = rect;
    }
    m_RD.uvDirty = true;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - m_Rect.x, m_RD.textureRect.y - m_Rect.y);
}

void Sprite::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    m_RD.UnshareGeometry();
    const float w = rect.width, h = rect.height, ox = offset.x, oy = offset.y, p = pixelsToUnits;
    m_RD.uvTransform = Vector4f(p, rect.x + w / 2 + ox, p, rect.y + h / 2 + oy);
    SpriteGeometry& geometry = m_RD.GetGeometry();
    geometry.vertices.resize_uninitialized(4);
    const Vector3f corners[4] = {
        Vector3f((-w / 2 - ox) / p, (h / 2 - oy) / p, 0.0f), Vector3f((w / 2 - ox) / p, (h / 2 - oy) / p, 0.0f),
        Vector3f((-w / 2 - ox) / p, (-h / 2 - oy) / p, 0.0f), Vector3f((w / 2 - ox) / p, (-h / 2 - oy) / p, 0.0f)};
    for (int i = 0; i < 4; ++i)
        geometry.vertices[i] = SpriteVertex{{corners[i].x, corners[i].y, 0.0f}, {0.0f, 0.0f}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    geometry.indices.assign(indices, indices + 6);
}

void Sprite::GenerateUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot,
                         const Rectf& rect, const Vector4f& t, const Rectf& r, const Vector2f& o, int rotation)
{
    const float width = float(texture.GetWidth());
    const float height = float(texture.GetHeight());
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    const float mx = t.y - rect.width * pivot.x + r.width + o.x;
    const float my = t.w - pivot.y * rect.height + r.height + o.y;
    for (SpriteVertex& vertex : vertices) {
        const float x = vertex.position[0], y = vertex.position[1];
        float u = (x * t.x + t.y) / width;
        float v = (y * t.z + t.w) / height;
        switch (rotation) {
        case kSpriteRotationFlipHorizontal:
            u = (2 * mx - r.width) / width - u;
            break;
        case kSpriteRotationFlipVertical:
            v = (2 * my - r.height) / height - v;
            break;
        case kSpriteRotation180:
            u = (2 * mx - r.width) / width - u;
            v = (2 * my - r.height) / height - v;
            break;
        case kSpriteRotation90:
            u = (y * t.x + t.y) / width;
            v = (x * t.z + t.w) / height;
            break;
        default:
            break;
        }
        vertex.uv[0] = u;
        vertex.uv[1] = v;
    }
}

void Sprite::GenerateUVsIfNeeded(bool force)
{
    if (!m_RD.uvDirty && !force)
        return;
    Texture2D* texture = ResolveTexture();
    if (!texture)
        return;
    m_RD.UnshareGeometry();
    GenerateUVs(m_RD.GetGeometry().vertices, *texture, GetTexturePivot(), m_Rect, m_RD.uvTransform, m_RD.textureRect,
                m_RD.textureRectOffset, m_RD.GetPackingRotation());
    m_RD.uvDirty = false;
}

void Sprite::SetVertices(const Vector2f* points, size_t count)
{
    m_RD.UnshareGeometry();
    const Vector2f pivot = GetPivot();
    const float p = m_PixelsToUnits;
    dynamic_array<SpriteVertex>& vertices = m_RD.GetGeometry().vertices;
    vertices.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        vertices[i] = SpriteVertex{{(points[i].x - pivot.x) / p, (points[i].y - pivot.y) / p, 0.0f}, {0.0f, 0.0f}};
    if (Texture2D* texture = ResolveTexture()) {
        GenerateUVs(vertices, *texture, GetTexturePivot(), m_Rect, m_RD.uvTransform, m_RD.textureRect,
                    m_RD.textureRectOffset, m_RD.GetPackingRotation());
        m_RD.uvDirty = false;
    }
}

void Sprite::SetIndices(const uint16_t* indices, size_t count)
{
    m_RD.UnshareGeometry();
    m_RD.GetGeometry().indices.assign(indices, indices + count);
}

bool Sprite::OverrideGeometry(const Vector2f* points, size_t vertexCount, const uint16_t* indices, size_t indexCount)
{
    EngineString fault = FindMeshFault(vertexCount, indices, indexCount);
    if (fault.empty())
        for (size_t i = 0; i < vertexCount; ++i)
            // Written so that a NaN coordinate is outside too.
            if (!(points[i].x >= 0 && points[i].y >= 0 && points[i].x <= m_Rect.width &&
                  points[i].y <= m_Rect.height)) {
                fault = FormatString(kVertexOutsideRect, double(m_Rect.width), double(m_Rect.height));
                break;
            }
    if (!fault.empty()) {
        ReportSpriteError(fault, GetInstanceID());
        return false;
    }
    SetVertices(points, vertexCount);
    SetIndices(indices, indexCount);
    return true;
}

AABB Sprite::GetBounds(bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits, w = m_Rect.width, h = m_Rect.height, ox = m_Offset.x, oy = m_Offset.y;
    Vector3f a(-(ox / p + w / (2 * p)), h / (2 * p) - oy / p, 0.1f);
    Vector3f b(w / (2 * p) - ox / p, -(oy / p + h / (2 * p)), -0.1f);
    if (flipX) {
        a.x = -a.x;
        b.x = -b.x;
    }
    if (flipY) {
        a.y = -a.y;
        b.y = -b.y;
    }
    const Vector3f center = (a + b) * 0.5f;
    const Vector3f extent(std::fabs(a.x - b.x) * 0.5f, std::fabs(a.y - b.y) * 0.5f, std::fabs(a.z - b.z) * 0.5f);
    return AABB(center, extent);
}

Vector2f Sprite::GetPivot() const
{
    return Vector2f(m_Offset.x + m_Rect.width / 2, m_Offset.y + m_Rect.height / 2);
}

Vector2f Sprite::GetTexturePivot() const
{
    const Rectf& r = m_RD.textureRect;
    return Vector2f(r.width != 0 ? (m_Offset.x + r.width / 2) / r.width : 0.0f,
                    r.height != 0 ? (m_Offset.y + r.height / 2) / r.height : 0.0f);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (r.width + o.x), m_Rect.height - (r.height + o.y));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = ResolveTexture();
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float w = float(texture->GetWidth()), h = float(texture->GetHeight());
    const Rectf& r = m_RD.textureRect;
    return Vector4f(r.x / w, r.y / h, (r.x + r.width) / w, (r.y + r.height) / h);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = ResolveTexture();
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float w = float(texture->GetWidth()), h = float(texture->GetHeight());
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    return Vector4f((r.x + m_Border.x - o.x) / w, (r.y + m_Border.y - o.y) / h,
                    (r.x + r.width - (m_Border.z - padding.z)) / w, (r.y + r.height - (m_Border.w - padding.w)) / h);
}

void Sprite::RequestUVRegenerationForAll()
{
    ObjectPtrArray sprites(kMemTempAlloc);
    FindObjectsOfClass(kClassID, sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_RD.uvDirty = true;
}
