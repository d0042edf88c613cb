#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/CameraConstants.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Bound with this flag, a multisampled target keeps its samples for the blit.
constexpr uint32_t kBlitMultisampleTargetFlag = 2;
constexpr int kAlwaysPaddedUsageMode = 6;
constexpr int kMaxBlitTaps = 8;

PPtr<Material> g_BlitCopyMaterial;
// Static names wait in the start-up queue and are interned again whenever the name table is built.
FastPropertyName g_MainTexName("_MainTex");
FastPropertyName g_BlurOffsetsName("_BlurOffsets");

struct QuadTexCoords
{
    bool flip = false;
    float u = 1.0f;
    float v = 1.0f;
};

// A source stored upside down (negative texel height) is read with v reversed; an always padded one fills only
// part of its texture.
QuadTexCoords TexCoordsFor(const Texture* source)
{
    QuadTexCoords coords;
    if (!source)
        return coords;
    coords.flip = source->GetTexelSizeY() < 0.0f;
    if (source->GetUsageMode() == kAlwaysPaddedUsageMode && source->GetDataWidth() > 0 &&
        source->GetDataHeight() > 0) {
        coords.u = float(source->GetWidth()) / float(source->GetDataWidth());
        coords.v = float(source->GetHeight()) / float(source->GetDataHeight());
    }
    return coords;
}

bool ActiveTargetIsMultisampled()
{
    const RenderTexture* active = RenderTexture::GetActive();
    return active && active->GetAntiAliasing() > 1;
}

bool BindDestination(RenderTexture* destination, int cubeFace, uint32_t flags)
{
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (!GetBlitTargetSurfaces(destination, color, depth))
        return false;
    return RenderTexture::SetActiveSurfaces(1, &color, depth, 0, cubeFace, flags);
}

void DrawQuad(GfxDevice& device, const ShaderChannelMap* channels, const QuadTexCoords& coords)
{
    DrawFullScreenQuad(device, channels, coords.flip, coords.u, coords.v);
}

// The source goes into _MainTex for the blit and is taken out again at the end.
class MainTextureScope
{
public:
    MainTextureScope(Material& material, Texture* source, const Vector2f& scale, const Vector2f& offset)
        : m_Material(material)
    {
        if (!source || !material.HasProperty(g_MainTexName))
            return;
        m_Set = true;
        material.SetTexture(g_MainTexName, source->GetInstanceID());
        material.SetTextureScaleAndOffset(g_MainTexName, scale, offset);
    }
    ~MainTextureScope()
    {
        if (m_Set)
            m_Material.SetTexture(g_MainTexName, 0);
    }
    MainTextureScope(const MainTextureScope&) = delete;
    MainTextureScope& operator=(const MainTextureScope&) = delete;

private:
    Material& m_Material;
    bool m_Set = false;
};

// Matrices saved and a 0..1 orthographic projection for the quad.
class QuadMatrixScope
{
public:
    explicit QuadMatrixScope(GfxDevice& device) : m_Matrices(device)
    {
        LoadOrthoMatrix(-1.0f, 100.0f, 0, device);
    }

private:
    DeviceMatrixScope m_Matrices;
};
} // namespace

Material* GetBlitCopyMaterial()
{
    if (Material* material = g_BlitCopyMaterial)
        return material;
    Shader* shader = FindShaderByName("Hidden/BlitCopy");
    if (!shader)
        shader = Shader::FindBuiltin("Internal-BlitCopy.shader");
    if (!shader) {
        ORBEL_ERROR("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), kBuiltinMaterialHideFlags);
    g_BlitCopyMaterial = material;
    return material;
}

void ReleaseBlitCopyMaterial()
{
    g_BlitCopyMaterial = nullptr;
}

bool GetBlitTargetSurfaces(RenderTexture* destination, RenderSurface*& color, RenderSurface*& depth)
{
    if (!destination) {
        GfxDevice* device = GetGfxDevice();
        if (!device)
            return false;
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
        return true;
    }
    if (!destination->Create())
        return false;
    color = destination->GetColorSurface();
    depth = destination->GetDepthSurface();
    // The last blit of a filter chain keeps the depth the camera rendered.
    const ImageFilterChainTarget& chain = GetImageFilterChainTarget();
    const RenderTexture* first = chain.firstSource;
    if (chain.insideCallback && destination == chain.destination && first &&
        destination->GetWidth() == first->GetWidth() && destination->GetHeight() == first->GetHeight())
        depth = first->GetDepthSurface();
    return true;
}

namespace Blitter {
void Blit(Texture* source, RenderTexture* destination)
{
    if (!source && destination) {
        Rectf rect(0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight()));
        if (const Camera* camera = GetCameraRenderList().GetCurrentCamera())
            rect = camera->GetPixelRect();
        const RectInt pixels = RectfToRectInt(rect);
        RenderTexture::GrabActiveTarget(*destination, pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    Material* material = GetBlitCopyMaterial();
    if (!material)
        return;
    BlitWithMaterial(source, destination, *material, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setTarget,
                      int cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    if (!device || !context)
        return;
    const int passCount = material.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount)) {
        char message[512];
        std::snprintf(message, sizeof message, "Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d",
                      pass, material.GetName(), passCount);
        ORBEL_ERROR(message);
        return;
    }
    uint32_t flags = 0;
    if (ActiveTargetIsMultisampled()) {
        setTarget = true;
        flags = kBlitMultisampleTargetFlag;
    }
    if (setTarget && !BindDestination(destination, cubeFace, flags))
        return;
    MainTextureScope mainTexture(material, source, scale, offset);
    const QuadTexCoords coords = TexCoordsFor(source);
    QuadMatrixScope matrices(*device);
    const int subShader = material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
    const int first = pass == -1 ? 0 : pass;
    const int last = pass == -1 ? passCount : pass + 1;
    for (int index = first; index < last; ++index)
        if (const ShaderChannelMap* channels = material.SetPass(index, *context, subShader, true))
            DrawQuad(*device, channels, coords);
}

void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, const Vector2f* offsets,
                  int offsetCount, int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    if (!device || !context || offsetCount < 0 || (offsetCount > 0 && !offsets))
        return;
    if (!BindDestination(destination, cubeFace, ActiveTargetIsMultisampled() ? kBlitMultisampleTargetFlag : 0))
        return;
    MainTextureScope mainTexture(material, source, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    const QuadTexCoords coords = TexCoordsFor(source);
    const float width = source && source->GetWidth() > 0 ? float(source->GetWidth()) : 0.0f;
    const float height = source && source->GetHeight() > 0 ? float(source->GetHeight()) : 0.0f;
    const float texelX = width > 0.0f ? 1.0f / width : 0.0f;
    const float texelY = height > 0.0f ? 1.0f / height : 0.0f;
    const float vSign = coords.flip ? -1.0f : 1.0f;
    // The quad has no more coordinate sets than this; further offsets are not read.
    const int units = std::min(offsetCount, kMaxBlitTaps);
    QuadMatrixScope matrices(*device);
    const int subShader = material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
    const float corners[4][2] = {{0.0f, coords.flip ? coords.v : 0.0f},
                                 {0.0f, coords.flip ? 0.0f : coords.v},
                                 {coords.u, coords.flip ? 0.0f : coords.v},
                                 {coords.u, coords.flip ? coords.v : 0.0f}};
    const float positions[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int pass = 0; pass < material.GetPassCount(); ++pass) {
        const Vector2f firstOffset = offsetCount > 0 ? offsets[0] : Vector2f(0.0f, 0.0f);
        material.SetColor(g_BlurOffsetsName, Vector4f(firstOffset.x, firstOffset.y, 0.0f, coords.flip ? 1.0f : 0.0f));
        const ShaderChannelMap* channels = material.SetPass(pass, *context, subShader, true);
        if (!channels)
            continue;
        device->ImmediateBegin(kPrimitiveQuads, channels);
        device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (int corner = 0; corner < 4; ++corner) {
            for (int unit = 0; unit < units; ++unit)
                device->ImmediateTexCoord(unit, corners[corner][0] + offsets[unit].x * texelX,
                                          corners[corner][1] + vSign * offsets[unit].y * texelY, 0.0f);
            device->ImmediateVertex(positions[corner][0], positions[corner][1], 0.1f);
        }
        device->ImmediateEnd();
    }
}
} // namespace Blitter
