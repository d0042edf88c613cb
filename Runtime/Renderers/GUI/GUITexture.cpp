#include "Runtime/Renderers/GUI/GUITexture.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/ColoredTexturedVertex.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>

namespace {
constexpr float kNear = -1.0f;
constexpr float kFar = 100.0f;
constexpr int kGUITextureHideFlags = 61;
// Lightmaps of this format are never held padded.
constexpr int kUnpaddedLightmapFormat = 6;

Material* g_GUITextureMaterial = nullptr;
Shader* g_GUITextureShader = nullptr;

bool IsPowerOfTwo(int value)
{
    return (value & (value - 1)) == 0;
}

int MipShiftOf(const Texture& texture)
{
    return texture.HasMipLevels() ? Texture::GetMasterTextureLimit() : 0;
}

uint8_t ColorByte(float value)
{
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// The colour word with bytes red, green, blue, alpha in memory, or blue first where the device asks.
uint32_t GUIColorWord(const PackedColor32& color)
{
    const bool bgra = GetGpuCaps().needsBGRAVertexColors;
    return bgra ? PackedColor32(color.b, color.g, color.r, color.a).ToWord() : color.ToWord();
}

// A chunk of the device's dynamic geometry, written by `write`, then drawn once per pass `apply` binds.
template <typename Write, typename Apply>
void DrawGUIChunk(uint32_t vertexCount, uint32_t indexCount, Write write, int passCount, Apply apply)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!buffer)
        return;
    DynamicGeometryChunkHandle chunk;
    if (!buffer->GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    const uint32_t written = write(static_cast<GUIVertex*>(chunk.vertexData), chunk.indexData);
    const uint32_t indices = written == uint32_t(kGUIPlainQuadVertices) ? kGUIPlainQuadIndices : indexCount;
    buffer->ReleaseChunk(chunk, written, indices);
    for (int pass = 0; pass < passCount; ++pass) {
        const ShaderChannelMap* channels = apply(pass);
        if (!channels)
            continue;
        buffer->DrawChunk(chunk, *channels, ColoredTexturedChannelMask(),
                          ColoredTexturedVertexFormat().GetVertexDeclaration(*device, channels->sourceMap, nullptr),
                          nullptr, 0);
    }
}
} // namespace

Material* EnsureGUITextureMaterial()
{
    if (!g_GUITextureMaterial) {
        Shader* shader = Shader::FindBuiltin("Internal-GUITexture.shader");
        g_GUITextureMaterial =
            shader ? Material::CreateMaterial(shader->GetInstanceID(), kGUITextureHideFlags) : nullptr;
        g_GUITextureShader = g_GUITextureMaterial ? g_GUITextureMaterial->GetShader().shader : nullptr;
    }
    return g_GUITextureMaterial;
}

Shader* GetGUITextureShader()
{
    EnsureGUITextureMaterial();
    return g_GUITextureShader;
}

void SetGUITextureMaterial(Material* material)
{
    g_GUITextureMaterial = material;
    g_GUITextureShader = material ? material->GetShader().shader : nullptr;
}

void SetMainTexWithPaddingScale(ShaderPropertySheet& sheet, Texture& texture, int testWidth, int testHeight)
{
    static const FastPropertyName mainTex("_MainTex");
    const ShaderTextureInfo info = GetShaderTextureInfo(texture);
    sheet.SetTexture(mainTex, &info);
    if (!sheet.HasProperty(mainTex))
        return;
    const bool padded = texture.GetDimension() == kTexDim2D &&
                        (!IsPowerOfTwo(testWidth) || !IsPowerOfTwo(testHeight)) && !texture.CanUseAtOwnSize() &&
                        texture.GetUsageMode() != kUnpaddedLightmapFormat;
    Vector2f scale(1.0f, 1.0f);
    if (padded) {
        const int shift = MipShiftOf(texture);
        const int storedWidth = texture.GetStoredWidth() >> shift, storedHeight = texture.GetStoredHeight() >> shift;
        if (storedWidth > 0)
            scale.x = float(texture.GetWidth() >> shift) / float(storedWidth);
        if (storedHeight > 0)
            scale.y = float(texture.GetHeight() >> shift) / float(storedHeight);
    }
    sheet.SetTextureScaleAndOffset(mainTex, scale, Vector2f(0.0f, 0.0f));
}

void LoadPixelMatrix(GfxDevice& device, const Rectf& pixels)
{
    const float offset = GetGpuCaps().usesHalfTexelOffset ? 0.5f : 0.0f;
    Matrix4x4f projection;
    projection.SetOrtho(pixels.x + offset, pixels.x + pixels.width + offset, pixels.y - offset,
                        pixels.y + pixels.height - offset, kNear, kFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    device.SetWorldMatrix(identity.GetPtr());
}

void LoadScreenPixelMatrix(GfxDevice& device)
{
    LoadPixelMatrix(device,
                    Rectf(0.0f, 0.0f, float(device.GetCurrentTargetWidth()), float(device.GetCurrentTargetHeight())));
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
                    int bottom, const PackedColor32& color, Material* material)
{
    EnsureGUITextureMaterial();
    if (!texture) {
        ReportMessage("DrawGUITexture: texture is null", 0, "", __LINE__, kReportError, 0);
        return;
    }
    Material* drawn = material ? material : g_GUITextureMaterial;
    if (!drawn)
        return;
    GUIBorders borders;
    borders.left = left, borders.right = right, borders.top = top, borders.bottom = bottom;
    const uint32_t word = GUIColorWord(color);
    const int width = texture->GetWidth(), height = texture->GetHeight();
    SetMainTexWithPaddingScale(drawn->UnshareProperties(), *texture, width, height);
    const ResolvedMaterialShader shader = drawn->GetShader();
    ShaderPassContext* context = GetShaderPassContext();
    if (!shader.parsed || !context)
        return;
    // The active sub-shader's count, sub-shader 0's passes: an index sub-shader 0 lacks binds nothing.
    const int passCount = shader.parsed->GetActiveSubShader().GetPassCount();
    DrawGUIChunk(
        kGUIBorderedQuadVertices, kGUIBorderedQuadIndices,
        [&](GUIVertex* vertices, uint16_t* indices) {
            return uint32_t(
                WriteDrawTextureMesh(screenRect, sourceRect, width, height, borders, word, vertices, indices));
        },
        passCount, [&](int pass) { return drawn->SetPass(pass, *context, 0, true); });
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    const PackedColor32& color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const PackedColor32& color, Material* material)
{
    DrawGUITexture(screenRect, texture, 0, 0, 0, 0, color, material);
}

GUITexture::GUITexture(int label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipShift(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    if (m_Sheet)
        m_Sheet->Release();
}

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUITexture::AwakeAfterLoad(int mode)
{
    GUIElement::AwakeAfterLoad(mode);
    BuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return PPtr<Texture>(m_TextureID).Resolve();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_TextureID = texture ? texture->GetInstanceID() : 0;
    if (texture) {
        m_CachedWidth = texture->GetWidth();
        m_CachedHeight = texture->GetHeight();
        m_CachedMipShift = MipShiftOf(*texture);
    }
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildPropertySheet();
}

void GUITexture::BuildPropertySheet()
{
    EnsureGUITextureMaterial();
    Texture* texture = GetTexture();
    if (!texture)
        return;
    if (m_Sheet)
        m_Sheet->Release();
    const ResolvedMaterialShader shader =
        g_GUITextureMaterial ? g_GUITextureMaterial->GetShader() : ResolvedMaterialShader();
    m_Sheet = shader.parsed ? shader.parsed->CopyDefaultProperties(GetMemoryLabel())
                            : ShaderPropertySheet::Create(GetMemoryLabel());
    SetMainTexWithPaddingScale(*m_Sheet, *texture, m_CachedWidth, m_CachedHeight);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const Transform* transform = GetGameObject().QueryTransform();
    const Vector3f p = transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f s = transform ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float w = cameraRect.width, h = cameraRect.height;
    const Rectf& i = m_PixelInset;
    const float xmin = (p.x - s.x / 2.0f) * w + i.x, xmax = (p.x + s.x / 2.0f) * w + i.x + i.width;
    const float ymin = (p.y - s.y / 2.0f) * h + i.y, ymax = (p.y + s.y / 2.0f) * h + i.y + i.height;
    return Rectf(xmin, ymin, xmax - xmin, ymax - ymin);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    if (!texture || !device)
        return;
    const int width = texture->GetWidth(), height = texture->GetHeight(), shift = MipShiftOf(*texture);
    if (width != m_CachedWidth || height != m_CachedHeight || shift != m_CachedMipShift) {
        m_CachedWidth = width, m_CachedHeight = height, m_CachedMipShift = shift;
        BuildPropertySheet();
    }
    DeviceMatrixScope matrices(*device);
    LoadPixelMatrix(*device, Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height));
    DrawQuad(GetScreenRect(cameraRect));
}

void GUITexture::DrawQuad(const Rectf& pixels)
{
    EnsureGUITextureMaterial();
    Texture* texture = GetTexture();
    ShaderPassContext* context = GetShaderPassContext();
    const ResolvedMaterialShader shader =
        g_GUITextureMaterial ? g_GUITextureMaterial->GetShader() : ResolvedMaterialShader();
    if (!texture || !m_Sheet || !shader.parsed || !context)
        return;
    const uint32_t word = GUIColorWord(
        PackedColor32(ColorByte(m_Color.r), ColorByte(m_Color.g), ColorByte(m_Color.b), ColorByte(m_Color.a)));
    GUIBorders borders;
    borders.left = m_LeftBorder, borders.right = m_RightBorder;
    borders.top = m_TopBorder, borders.bottom = m_BottomBorder;
    const SubShader& subShader = shader.parsed->GetActiveSubShader();
    DrawGUIChunk(
        kGUIBorderedQuadVertices, kGUIBorderedQuadIndices,
        [&](GUIVertex* vertices, uint16_t* indices) {
            WriteGUITextureMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f), texture->GetWidth(), texture->GetHeight(), pixels,
                                borders, word, vertices, indices);
            return uint32_t(kGUIBorderedQuadVertices);
        },
        subShader.GetPassCount(),
        [&](int pass) {
            if (GfxDevice* device = GetGfxDevice())
                device->CountSetPassCall();
            return subShader.GetPass(pass)->Apply(0, *m_Sheet, *context, shader.shader, pass);
        });
}

template <typename TransferFunction> void GUITexture::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    StoredTextureReference texture{m_TextureID};
    transfer.Transfer(texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
    if (TransferWritesInto(transfer))
        m_TextureID = texture.instanceID;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GUITexture)

void GUITexture::RegisterClass()
{
    RegisterDerivedClass<GUITexture, GUIElement>("GUITexture", false);
}

void GUITexture::CleanupClass()
{
    // Forgotten, not destroyed: the objects go with the object store.
    SetGUITextureMaterial(nullptr);
}

void RegisterGUITextureClassCallbacks()
{
    RegisterClassCallbacks(GUITexture::kClassID, &GUITexture::RegisterClass, nullptr, nullptr,
                           &GUITexture::CleanupClass);
}
