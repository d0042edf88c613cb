#include "Runtime/GI/SkyboxFaces.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

namespace {
constexpr int kCubeFaces = 6;
constexpr int kSixSidedPasses = 6;
constexpr int kDepthWithStencil = 2;

int BuiltinVector(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

// The two light vectors a sky shader reads: the sun's direction and a black light colour; the device's values
// come back on destruction.
class SkyLightVectors
{
public:
    SkyLightVectors(GfxDevice& device, const Vector3f& towardsSun)
        : m_Values(device.GetBuiltinParamValues()), m_Indices{BuiltinVector("_WorldSpaceLightPos0"),
                                                              BuiltinVector("_LightColor0")}
    {
        const Vector4f set[2] = {Vector4f(towardsSun.x, towardsSun.y, towardsSun.z, 0.0f), Vector4f(0, 0, 0, 0)};
        for (int i = 0; i < 2; ++i) {
            if (m_Indices[i] < 0)
                continue;
            m_Saved[i] = m_Values.GetVectorParam(m_Indices[i]);
            m_Values.SetVectorParam(m_Indices[i], set[i]);
        }
    }
    ~SkyLightVectors()
    {
        for (int i = 0; i < 2; ++i)
            if (m_Indices[i] >= 0)
                m_Values.SetVectorParam(m_Indices[i], m_Saved[i]);
    }
    SkyLightVectors(const SkyLightVectors&) = delete;
    SkyLightVectors& operator=(const SkyLightVectors&) = delete;

private:
    BuiltinShaderParamValues& m_Values;
    int m_Indices[2];
    Vector4f m_Saved[2];
};

// The half-float target when the device has one, else the 8-bit one; null when the pool gives neither.
RenderTexture* TakeFaceTarget(TemporaryRenderTexturePool& pool, int size, bool& useFloat)
{
    RenderTexture* target = nullptr;
    useFloat = GetGpuCaps().SupportsRenderTextureFormat(kRTFormatARGBHalf);
    if (useFloat)
        target = pool.Get(size, size, kDepthWithStencil, kRTFormatARGBHalf, 0, 0, 1);
    if (target && !target->IsCreated() && !target->Create()) {
        pool.Release(target);
        target = nullptr;
    }
    if (target)
        return target;
    useFloat = false;
    target = pool.Get(size, size, kDepthWithStencil, kRTFormatARGB32, 0, 0, 1);
    if (target && !target->IsCreated() && !target->Create()) {
        pool.Release(target);
        target = nullptr;
    }
    return target;
}

void DrawSkyFace(GfxDevice& device, Material& material, int face)
{
    const Matrix4x4f view = CubeFaceView(face, Vector3f(0, 0, 0));
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(view.GetPtr()); // a new view resets the world matrix: the view first
    device.SetWorldMatrix(identity.GetPtr());
    const float black[4] = {0, 0, 0, 0};
    device.Clear(kClearColor | kClearDepth | kClearStencil, black, 1.0f, 0);
    ShaderPassContext& context = *GetShaderPassContext(); // checked before the first face
    if (material.GetPassCount() == kSixSidedPasses)
        DrawSkyboxPass(material, SkyboxPassForCubeFace(face), context);
    else
        DrawSkybox(material, context);
}

// The faces into the active target, each read back and visited; false when a read-back fails.
bool RenderFaces(GfxDevice& device, Material& material, int size, bool useFloat, SkyboxFaceVisitor visit,
                 void* userData)
{
    Image image(size, size, useFloat ? kTexFormatARGBFloat : kTexFormatARGB32);
    if (!image.IsValid())
        return false;
    // The face views are mirrored against a camera's own, which turns the winding round.
    const bool flipped = device.GetUserBackfaceMode();
    device.SetBackfaceFlip(!flipped);
    bool read = true;
    for (int face = 0; face < kCubeFaces && read; ++face) {
        DrawSkyFace(device, material, face);
        read = device.ReadbackImage(image, 0, 0, size, size, 0, 0);
        if (!read)
            break;
        // OpenGL-family devices read the bottom row first.
        if (GetGpuCaps().usesOpenGLTextureCoords)
            image.FlipImageY();
        if (visit)
            visit(image, face, userData);
    }
    device.SetBackfaceFlip(flipped);
    return read;
}
} // namespace

int SkyboxPassForCubeFace(int face)
{
    static const int kPasses[kCubeFaces] = {2, 3, 4, 5, 0, 1};
    return face >= 0 && face < kCubeFaces ? kPasses[face] : -1;
}

Vector3f GetDirectionTowardsSun(const RenderSettings* settings)
{
    const Light* sun = settings ? settings->GetSun() : nullptr;
    if (!sun)
        return Vector3f(0, 0, -1);
    const Vector3f forward = sun->GetState().localToWorld.GetAxisZ();
    return Vector3f(-forward.x, -forward.y, -forward.z);
}

bool RenderSkyboxFaces(Material& material, int faceSize, SkyboxFaceVisitor visit, void* userData, bool* floatReadback)
{
    GfxDevice* device = HasGfxDevice() ? GetGfxDevice() : nullptr;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!device || !pool || !GetShaderPassContext() || !GetGpuCaps().hasRenderToTexture || faceSize <= 0 ||
        faceSize > kMaxSkyboxFaceSize)
        return false;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    bool useFloat = false;
    RenderTexture* target = device->IsValidState() ? TakeFaceTarget(*pool, faceSize, useFloat) : nullptr;
    bool rendered = false;
    if (target) {
        if (floatReadback)
            *floatReadback = useFloat;
        RenderTexture* previous = RenderTexture::GetActive();
        RectInt viewport{};
        device->GetViewport(&viewport);
        {
            DeviceMatrixScope matrices(*device);
            SkyLightVectors lights(*device, GetDirectionTowardsSun(RenderSettings::Instance()));
            RenderTexture::SetActive(target);
            Matrix4x4f projection;
            projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
            device->SetProjectionMatrix(projection);
            rendered = RenderFaces(*device, material, faceSize, useFloat, visit, userData);
            RenderTexture::SetActive(previous);
        }
        device->SetViewport(viewport);
        pool->Release(target);
    }
    if (beganFrame)
        device->EndFrame();
    return rendered;
}
