#include "Runtime/IMGUI/GUITexture.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"

namespace {
constexpr int kFragmentStage = 1;
constexpr float kGUIDepth = 0.0f;
constexpr float kNear = -1.0f;
constexpr float kFar = 100.0f;
} // namespace

void LoadScreenPixelMatrix(GfxDevice& device)
{
    const float width = static_cast<float>(device.GetCurrentTargetWidth());
    const float height = static_cast<float>(device.GetCurrentTargetHeight());
    const float offset = GetGpuCaps().usesHalfTexelOffset ? 0.5f : 0.0f;
    Matrix4x4f projection;
    projection.SetOrtho(offset, width + offset, -offset, height - offset, kNear, kFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    device.SetWorldMatrix(identity.GetPtr());
}

void DrawGUITexture(GfxDevice& device, const Rectf& screenRect, TextureID texture, const Rectf& sourceRect,
                    const PackedColor32& color)
{
    const GfxTextureBinding binding = {0, 0, texture};
    device.SetTextures(kFragmentStage, 1, &binding);
    // A downward rectangle starts at the image's top edge.
    const bool downward = screenRect.height < 0.0f;
    const float vFirst = downward ? sourceRect.y + sourceRect.height : sourceRect.y;
    const float vSecond = downward ? sourceRect.y : sourceRect.y + sourceRect.height;
    const float x0 = screenRect.x, x1 = screenRect.x + screenRect.width;
    const float y0 = screenRect.y, y1 = screenRect.y + screenRect.height;
    const float u0 = sourceRect.x, u1 = sourceRect.x + sourceRect.width;
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    device.ImmediateColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    device.ImmediateTexCoordAll(u0, vFirst, 0.0f);
    device.ImmediateVertex(x0, y0, kGUIDepth);
    device.ImmediateTexCoordAll(u0, vSecond, 0.0f);
    device.ImmediateVertex(x0, y1, kGUIDepth);
    device.ImmediateTexCoordAll(u1, vSecond, 0.0f);
    device.ImmediateVertex(x1, y1, kGUIDepth);
    device.ImmediateTexCoordAll(u1, vFirst, 0.0f);
    device.ImmediateVertex(x1, y0, kGUIDepth);
    device.ImmediateEnd();
}
