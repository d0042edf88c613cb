#include "Runtime/IMGUI/GUIClipDevice.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kClipTextureSize = 16;
constexpr int kClipTextureHideFlags = 61;
int g_ClipTextureID = 0;

void SetUpClipDevice(const GUIClipStack& stack, const GUIClipRecord& top, float pixelsPerPoint)
{
    if (!HasGfxDevice())
        return;
    // The first repaint with a device makes the texture the clip matrix points into.
    if (g_ClipTextureID == 0)
        InitializeGUIClipTexture();
    GfxDevice& device = *GetGfxDevice();
    const int targetWidth = device.GetCurrentTargetWidth();
    const int targetHeight = device.GetCurrentTargetHeight();
    if (targetWidth <= 0 || targetHeight <= 0 || pixelsPerPoint <= 0.0f)
        return;
    const Matrix4x4f& matrix = stack.GetMatrix();
    const Rectf r(top.physicalRect.x - top.renderOffset.x, top.physicalRect.y - top.renderOffset.y,
                  std::max(top.physicalRect.width, 0.0f), std::max(top.physicalRect.height, 0.0f));
    const Vector2f s(r.width / static_cast<float>(targetWidth), r.height / static_cast<float>(targetHeight));
    const Vector2f c = TransformGUIPoint(matrix, Vector2f(r.x, r.y));
    Matrix4x4f placement;
    placement.SetScale(Vector3f(s.x, s.y, 1.0f));
    placement.Get(0, 3) = s.x * c.x;
    placement.Get(1, 3) = s.y * c.y;
    device.SetViewport(RectInt{0, 0, targetWidth, targetHeight});
    const Vector2f o = TransformGUIPoint(matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float ox = o.x * s.x;
    const float oy = o.y * s.y;
    Matrix4x4f ortho;
    ortho.SetOrtho(ox, ox + top.physicalRect.width / pixelsPerPoint, oy + top.physicalRect.height / pixelsPerPoint, oy,
                   -1.0f, 100.0f);
    Matrix4x4f projection = ortho;
    projection *= placement;
    projection *= matrix;
    const RenderSurface* surface = device.GetActiveRenderColorSurface(0);
    ApplyHalfTexelOffset(true, projection, surface && surface->backBuffer);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    SetGUIClipTextureMatrix(stack.GetVisibleRect());
}
} // namespace

void InstallGUIClipDevice()
{
    GUIClipStack::SetDeviceSetup(&SetUpClipDevice);
}

void RemoveGUIClipDevice()
{
    GUIClipStack::SetDeviceSetup(nullptr);
}

void SetGUIClipTextureMatrix(const Rectf& rect)
{
    if (!HasGfxDevice())
        return;
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f matrix;
    matrix.SetZero();
    matrix.Get(0, 0) = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    matrix.Get(1, 1) = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    matrix.Get(0, 3) = 0.0625f - rect.x * matrix.Get(0, 0);
    matrix.Get(1, 3) = 0.0625f - rect.y * matrix.Get(1, 1);
    matrix.Get(2, 3) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    GetGfxDevice()->GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClipTexture, matrix);
}

void InitializeGUIClipTexture()
{
    if (g_ClipTextureID != 0 && FindObjectInInstanceIDMap(g_ClipTextureID))
        return;
    auto* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return;
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0)) {
        DeleteObject(texture);
        return;
    }
    texture->SetName("OrbelGUIClip");
    texture->SetHideFlags(kClipTextureHideFlags);
    TextureImageView view;
    if (texture->GetWritableImage(0, 0, view)) {
        for (int y = 0; y < kClipTextureSize; ++y) {
            for (int x = 0; x < kClipTextureSize; ++x) {
                const bool inside = x >= 1 && x <= 14 && y >= 1 && y <= 14;
                view.data[y * view.rowBytes + x] = inside ? 255 : 0;
            }
        }
    }
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->UpdateImageDataDontTouchMipmap();
    g_ClipTextureID = texture->GetInstanceID();
    if (ShaderPassContext* context = GetShaderPassContext()) {
        const ShaderTextureInfo info = GetShaderTextureInfo(*texture);
        context->globalProperties.SetTexture(FastPropertyName("_GUIClipTexture"), &info);
    }
}

Texture2D* GetGUIClipTexture()
{
    Object* object = g_ClipTextureID != 0 ? FindObjectInInstanceIDMap(g_ClipTextureID) : nullptr;
    return object && object->GetClassID() == Texture2D::kClassID ? static_cast<Texture2D*>(object) : nullptr;
}

void ReleaseGUIClipTexture()
{
    if (g_ClipTextureID != 0) {
        if (Object* texture = FindObjectInInstanceIDMap(g_ClipTextureID))
            DeleteObject(texture);
    }
    g_ClipTextureID = 0;
}
