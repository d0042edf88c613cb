#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"

namespace {
constexpr int kSixSidedPassCount = 6;

struct SkyFace
{
    Vector3f axis, right, up;
};

// By pass of a six-sided sky box; right and up as seen from the eye looking along the axis.
const SkyFace kSkyFaces[kSixSidedPassCount] = {
    {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)}, {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
};

// One face as a quad, clockwise as the eye at the centre sees it: the front-face winding of all geometry here.
void DrawFace(GfxDevice& device, const SkyFace& face, bool faceCoordinates)
{
    const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    for (const auto& corner : corners) {
        const Vector3f position = face.axis + face.right * corner[0] + face.up * corner[1];
        if (faceCoordinates)
            device.ImmediateTexCoordAll(0.5f * (corner[0] + 1.0f), 0.5f * (corner[1] + 1.0f), 0.0f);
        else
            device.ImmediateTexCoordAll(position.x, position.y, position.z);
        device.ImmediateVertex(position.x, position.y, position.z);
    }
}

// Binds the pass and draws its geometry: one face, or all six.
void DrawPassGeometry(GfxDevice& device, Material& material, int pass, ShaderPassContext& context, bool sixSided)
{
    const ResolvedMaterialShader shader = material.GetShader();
    const int subShader = shader.parsed ? shader.parsed->GetActiveSubShaderIndex() : 0;
    const ShaderChannelMap* channels = material.SetPass(pass, context, subShader, true);
    if (!channels)
        return;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    if (sixSided) {
        DrawFace(device, kSkyFaces[pass], true);
    } else {
        for (const SkyFace& face : kSkyFaces)
            DrawFace(device, face, false);
    }
    device.ImmediateEnd();
}

// The current view turned but not moved, and its projection with every point on the far plane (clip z = w): the
// sky is drawn at depth 1 and so stays behind whatever the view drew, however small the cube.
void SetSkyMatrices(GfxDevice& device)
{
    Matrix4x4f view = device.GetViewMatrix();
    view.Get(0, 3) = 0.0f;
    view.Get(1, 3) = 0.0f;
    view.Get(2, 3) = 0.0f;
    Matrix4x4f projection = device.GetProjectionMatrix();
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = projection.Get(3, column);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    device.SetProjectionMatrix(projection);
}

void DrawSkyPasses(Material& material, int first, int last, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const bool sixSided = material.GetPassCount() == kSixSidedPassCount;
    DeviceMatrixScope matrices(*device);
    SetSkyMatrices(*device);
    for (int pass = first; pass < last; ++pass)
        DrawPassGeometry(*device, material, pass, context, sixSided);
}
} // namespace

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox.Resolve();
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material;
}

template <typename TransferFunction> void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Skybox)

void Skybox::RegisterClass()
{
    RegisterDerivedClass<Skybox, Behaviour>("Skybox", false);
}

void RegisterSkyboxClassCallbacks()
{
    RegisterClassCallbacks(Skybox::kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr);
}

Material* GetCameraSkyboxMaterial(const Camera& camera)
{
    if (const GameObject* gameObject = camera.GetGameObjectPtr()) {
        auto* skybox = static_cast<Skybox*>(gameObject->FindComponentExactClass(Skybox::kClassID));
        if (skybox && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? settings->GetSkybox() : nullptr;
}

void DrawSkybox(Material& material, ShaderPassContext& context)
{
    DrawSkyPasses(material, 0, material.GetPassCount(), context);
}

void DrawSkyboxPass(Material& material, int pass, ShaderPassContext& context)
{
    if (pass >= 0 && pass < material.GetPassCount())
        DrawSkyPasses(material, pass, pass + 1, context);
}
