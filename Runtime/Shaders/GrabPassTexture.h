#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Camera;
class RenderTexture;

// What grab passes need of the cameras and render textures, which live above this area: the camera module
// installs it. Without it (or outside camera rendering) a grab pass does nothing.
class GrabPassEnvironment
{
public:
    virtual ~GrabPassEnvironment() = default;

    // The camera rendering now, or null.
    virtual Camera* GetCurrentCamera() = 0;
    // The active render texture's size; false when the back buffer is the target.
    virtual bool GetActiveRenderTextureSize(int& width, int& height) = 0;
    virtual Rectf GetCameraPixelRect(Camera& camera) = 0;
    virtual Rectf GetCameraScreenViewportRect(Camera& camera) = 0;
    virtual bool IsCameraHDR(Camera& camera) = 0;
    // The temporary render-texture pool.
    virtual RenderTexture* GetTemporaryTexture(int width, int height, int depthBuffer, int format, int options,
                                               int readWrite, int antiAliasing) = 0;
    virtual void ReleaseTemporaryTexture(RenderTexture* texture) = 0;
    virtual void SetTextureName(RenderTexture& texture, const char* name) = 0;
    // Copies the rectangle of the active target into the texture and sets its orientation for the device.
    virtual void GrabActiveTarget(RenderTexture& texture, const RectInt& rect) = 0;
    virtual void SetFilterMode(RenderTexture& texture, int filterMode) = 0;
    // What a property sheet stores of the texture.
    virtual ShaderTextureInfo GetTextureInfo(RenderTexture& texture) = 0;
};

void SetGrabPassEnvironment(GrabPassEnvironment* environment);
GrabPassEnvironment* GetGrabPassEnvironment();

// Render-texture formats and the depth-buffer code grab textures are made with.
constexpr int kGrabTextureFormat = 7;
constexpr int kGrabTextureFormatHDR = 9;
constexpr int kGrabTextureDepthBuffer = 2;

namespace GrabPassTexture {
// The texture of a grab pass during the camera's rendering: unnamed passes (name -1) grab into one shared
// texture every time; a named one grabs once per name until ReleaseGrabPassTextures. Null without a texture.
RenderTexture* Get(Camera& camera, FastPropertyName name);
} // namespace GrabPassTexture

// When a camera has finished rendering: every grab texture goes back to the pool.
void ReleaseGrabPassTextures();
// At graphics start-up: forgets the grab textures without releasing them.
void ResetGrabPassTextures();

// Rounds x and y to the nearest integer; width and height span the rounded far edges.
RectInt RectfToRectInt(const Rectf& rect);
