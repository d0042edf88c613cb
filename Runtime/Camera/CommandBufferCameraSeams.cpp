#include "Runtime/Camera/CommandBufferCameraSeams.h"
#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {
// Kind 1 is whatever is active, kind 2 the camera's own target, the others the render loop's slots.
RenderTexture* CurrentCameraBuiltinTarget(int type, bool& hasCamera)
{
    Camera* camera = GetCameraRenderList().GetCurrentCamera();
    hasCamera = camera != nullptr;
    if (type == kBuiltinTextureActive)
        return RenderTexture::GetActive();
    if (!camera)
        return nullptr;
    if (type == kBuiltinTextureCameraTarget)
        return camera->GetCurrentTargetTexture();
    return camera->GetRenderLoop().GetBuiltinTexture(type);
}

void BlitWithCommandMaterial(Texture* source, RenderTexture* destination, Material& material, int pass)
{
    Blitter::BlitWithMaterial(source, destination, material, pass, true, -1, Vector2f(1.0f, 1.0f),
                              Vector2f(0.0f, 0.0f));
}
} // namespace

void InstallCommandBufferCameraSeams()
{
    CommandBufferExternals externals = GetCommandBufferExternals();
    externals.getBuiltinTarget = &CurrentCameraBuiltinTarget;
    externals.blit = &Blitter::Blit;
    externals.blitWithMaterial = &BlitWithCommandMaterial;
    SetCommandBufferExternals(externals);
}

void RemoveCommandBufferCameraSeams()
{
    CommandBufferExternals externals = GetCommandBufferExternals();
    externals.getBuiltinTarget = nullptr;
    externals.blit = nullptr;
    externals.blitWithMaterial = nullptr;
    SetCommandBufferExternals(externals);
}
