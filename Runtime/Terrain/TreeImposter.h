#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Camera;
class RenderTexture;
class TreeDatabase;

// The width of the strip that holds every prototype's picture side by side, 256 high: the nearer power of two to
// the sum of min(aspect, 1) x 256 + 1 per prototype, at most 2048, and the prototypes' rectangles in it, each
// inset by one texel on both sides. Aspects that are not finite or below 0 count as 0.
int LayoutImposterStrip(const float* aspects, size_t count, dynamic_array<Rectf>& rectangles);

// The billboard picture of a terrain's tree prototypes: one render texture rendered by a hidden orthographic
// camera from the viewing camera's pitch and yaw, again only once the view turns by 0.1 degree. Without
// render-texture support it holds neither texture nor camera and does nothing.
class TreeImposter
{
public:
    static constexpr int kHeight = 256;
    static constexpr int kMaximumWidth = 2048;
    static constexpr float kTurnThreshold = 0.0017453292f;

    explicit TreeImposter(TreeDatabase& trees);
    ~TreeImposter() { Release(); }
    TreeImposter(const TreeImposter&) = delete;
    TreeImposter& operator=(const TreeImposter&) = delete;

    // Re-renders when the camera turned; always false (the texture stays the same object).
    bool Update(Camera& camera);
    void GetBillboardFade(float& offsetFactor, float& fadeFactor) const;
    void Release();

    bool IsSupported() const { return m_Supported; }
    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    const dynamic_array<Rectf>& GetRectangles() const { return m_Rectangles; }
    int GetWidth() const { return m_Width; }
    float GetLastPitch() const { return m_LastPitch; }
    float GetLastYaw() const { return m_LastYaw; }
    // Renders so far (a test's and a profile's view of the 0.1 degree rule).
    int GetRenderCount() const { return m_RenderCount; }
    const Matrix4x4f& GetCameraMatrix() const { return m_CameraMatrix; }

private:
    void RenderPrototype(const Rectf& rect, int prototype);

    TreeDatabase* m_Database;
    dynamic_array<Rectf> m_Rectangles;
    PPtr<Camera> m_Camera;
    PPtr<RenderTexture> m_Texture;
    bool m_Supported = false;
    float m_LastPitch;
    float m_LastYaw;
    int32_t m_Width = 0;
    int32_t m_RenderCount = 0;
    Matrix4x4f m_CameraMatrix;
};

// The hidden "Tree Imposter Texture": colour format 0, depth format 1, mip bias -1, no sRGB.
RenderTexture* CreateImposterTexture(int width, int height, bool mipMaps);
