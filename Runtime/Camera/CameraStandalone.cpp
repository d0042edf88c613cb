// Renders of one camera that scripts and probe captures ask for outside the frame's camera loop.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <optional>

namespace {
void ReportCubemapError(const char* message, int instanceID)
{
    ReportMessage(message, 0, "", __LINE__, kReportError, instanceID);
}

// What a standalone render changes on the device and puts back.
struct SavedDeviceState
{
    explicit SavedDeviceState(GfxDevice& device)
        : target(RenderTexture::GetActive()), world(device.GetWorldMatrix()), view(device.GetViewMatrix()),
          projection(device.GetProjectionMatrix())
    {
        device.GetViewport(&viewport);
    }
    void Restore(GfxDevice& device) const
    {
        RenderTexture::SetActive(target);
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view.GetPtr());
        device.SetWorldMatrix(world.GetPtr());
    }

    RenderTexture* target;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    RectInt viewport{};
};
} // namespace

Matrix4x4f CubeFaceView(int face, const Vector3f& position)
{
    static const Vector3f kForward[kCubeFaceCount] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                                      Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    static const Vector3f kUp[kCubeFaceCount] = {Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1),
                                                 Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, -1, 0)};
    const Vector3f& forward = kForward[face];
    const Vector3f& up = kUp[face];
    const Vector3f right = Cross(forward, up);
    // Camera space looks down -z.
    const Vector3f rows[3] = {right, up, -forward};
    Matrix4x4f view;
    view.SetIdentity();
    for (int row = 0; row < 3; ++row) {
        view.Get(row, 0) = rows[row].x;
        view.Get(row, 1) = rows[row].y;
        view.Get(row, 2) = rows[row].z;
        view.Get(row, 3) = -Dot(rows[row], position);
    }
    return view;
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

void Camera::SetReplacementShader(Shader* shader, const std::string& tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = nullptr;
    m_ReplacementTag.clear();
}

void Camera::CullAndRender(int renderFlags)
{
    Shader* replacement = GetReplacementShader();
    CullAndRenderWith(renderFlags, replacement,
                      replacement && !m_ReplacementTag.empty() ? ShaderTag::GetOrCreateID(m_ReplacementTag.c_str())
                                                               : 0);
}

// The node scene's binding is brought up to date before the cull, and the removals the callbacks asked for are
// applied once the camera has rendered.
void Camera::CullAndRenderWith(int renderFlags, Shader* replacementShader, int replacementTagID)
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (scene)
        scene->RebuildOcclusionBindingIfNeeded();
    GetCameraRenderList().SetCurrentCamera(this);
    CullResults results;
    results.replacementShader = replacementShader;
    results.replacementTagID = replacementTagID;
    Cull(results);
    Render(results, renderFlags);
    EndRendering();
    // Drawn for this render only.
    GetIntermediateRenderers().Clear();
    if (scene)
        scene->FlushPendingRemovals();
}

void Camera::StandaloneRender(int renderFlags, Shader* replacementShader, const std::string& replacementTag)
{
    EngineEventCallbacks::Get().cameraEvent25.Invoke(static_cast<void*>(this));
    GfxDevice* device = GetGfxDevice();
    const bool restore = device && !(renderFlags & kCameraRenderDontRestore);
    std::optional<SavedDeviceState> saved;
    if (restore)
        saved.emplace(*device);
    const bool beginsFrame = device && !device->IsInsideFrame();
    if (beginsFrame)
        device->BeginFrame();
    int flags = renderFlags | kCameraRenderAfterLoopSteps;
    if (replacementShader)
        flags |= kCameraRenderNoRenderMessages;
    CullAndRenderWith(flags, replacementShader,
                      replacementShader && !replacementTag.empty() ? ShaderTag::GetOrCreateID(replacementTag.c_str())
                                                                   : 0);
    if (saved)
        saved->Restore(*device);
    if (beginsFrame)
        device->EndFrame();
}

void Camera::StandaloneSetup(ShaderPassContext& context)
{
    // The camera set-up publishes into the process-wide pass context the scripts draw with.
    (void)context;
    GetCameraRenderList().SetCurrentCamera(this);
    SetupRender();
}

bool Camera::RenderToCubemap(Texture* target, int faceMask)
{
    if (!target) {
        ReportCubemapError("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    if (IsDerivedFrom(*target, RenderTexture::kClassID)) {
        RenderTexture& texture = static_cast<RenderTexture&>(*target);
        if (texture.GetDimension() != kTexDimCube) {
            ReportCubemapError("Render texture must be a cubemap", GetInstanceID());
            return false;
        }
        return RenderCubeFaces(texture, faceMask, nullptr);
    }
    if (!IsDerivedFrom(*target, Cubemap::kClassID)) {
        ReportCubemapError("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    Cubemap& cubemap = static_cast<Cubemap&>(*target);
    if (!cubemap.IsReadable()) {
        ReportCubemapError("Unable to render to cubemap, make sure it's marked as'Readable'", GetInstanceID());
        return false;
    }
    const int format = cubemap.GetTextureFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatRGB24) {
        ReportCubemapError("Unsupported cubemap format - needs to be ARGB32 or RGB24", GetInstanceID());
        return false;
    }
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    const int size = cubemap.GetDataWidth();
    RenderTexture* temporary = pool && size > 0 ? pool->Get(size, size, 2, kRTFormatARGB32, 0, 0, 1) : nullptr;
    if (!temporary) {
        ReportCubemapError("Error while rendering to cubemap - failed to get temporary render texture",
                           GetInstanceID());
        return false;
    }
    const bool rendered = RenderCubeFaces(*temporary, faceMask, &cubemap);
    pool->Release(temporary);
    if (rendered)
        cubemap.Apply(true, false);
    return rendered;
}

// Each face of the mask becomes one standalone render with a square 90 degree projection and the face's view,
// into the face of a cube target or into a 2D target read back into the cubemap's face. Everything the faces
// change on the camera is put back.
bool Camera::RenderCubeFaces(RenderTexture& target, int faceMask, Cubemap* readBack)
{
    if (!target.IsCreated() && !target.Create())
        return false;
    const PPtr<RenderTexture> targetTexture = m_TargetTexture;
    const Rectf viewport = m_NormalizedViewPortRect;
    CameraMatricesRecord matrices;
    SaveMatrices(matrices);
    const Matrix4x4f cullingProjection = m_CullingProjection;
    const bool implicitCulling = m_ImplicitCullingMatrix;

    // Straight into the target: the render list's buckets are not touched for the duration.
    m_TargetTexture = &target;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, m_NearClip, m_FarClip);
    SetProjectionMatrix(projection);
    const Vector3f position = GetPosition();
    const int size = target.GetWidth();
    for (int face = 0; face < kCubeFaceCount; ++face) {
        if (!(faceMask & (1 << face)))
            continue;
        m_TargetCubeFace = readBack ? -1 : face;
        SetWorldToCameraMatrix(CubeFaceView(face, position));
        // A face's view is mirrored against a camera's own (the cube's texel layout), which turns the winding
        // round: front faces are culled unless the device flips its culling for the render.
        GfxDevice* device = GetGfxDevice();
        const bool flipped = device && device->GetUserBackfaceMode();
        if (device)
            device->SetBackfaceFlip(!flipped);
        StandaloneRender(kCameraRenderStandalone, nullptr, std::string());
        if (device)
            device->SetBackfaceFlip(flipped);
        if (readBack) {
            RenderTexture* active = RenderTexture::GetActive();
            RenderTexture::SetActive(&target);
            readBack->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
            RenderTexture::SetActive(active);
        }
    }
    m_TargetCubeFace = -1;
    m_TargetTexture = targetTexture;
    m_NormalizedViewPortRect = viewport;
    RestoreMatrices(matrices);
    m_CullingProjection = cullingProjection;
    m_ImplicitCullingMatrix = implicitCulling;
    return true;
}
