#include "Runtime/Terrain/TreeImposter.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kNoAngle = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRadToDeg = 57.2957763671875f;

float StripAspect(float aspect)
{
    return std::isfinite(aspect) && aspect > 0.0f ? std::min(aspect, 1.0f) : 0.0f;
}

// The signed difference b - a wrapped into -pi..pi.
float DeltaAngleRad(float a, float b)
{
    float delta = std::fmod(b - a, 2.0f * kPi);
    if (delta > kPi)
        delta -= 2.0f * kPi;
    else if (delta < -kPi)
        delta += 2.0f * kPi;
    return delta;
}

bool Turned(float last, float now)
{
    return !(last != kNoAngle && std::fabs(DeltaAngleRad(last, now)) < TreeImposter::kTurnThreshold);
}
} // namespace

int LayoutImposterStrip(const float* aspects, size_t count, dynamic_array<Rectf>& rectangles)
{
    rectangles.clear();
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(StripAspect(aspects[i])) * TreeImposter::kHeight + 1.0;
    // Past the cap the exact power does not matter: it is clamped below.
    const double e = std::floor(std::min(sum, double(1 << 30)) + 0.5);
    int64_t g = 1;
    while (double(g) < e)
        g *= 2;
    const int64_t h = g / 2;
    const int64_t nearer = h > 0 && e - double(h) < double(g) - e ? h : g;
    const int width = int(std::min<int64_t>(nearer, TreeImposter::kMaximumWidth));
    const float texel = 1.0f / float(width);
    float offset = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float share = sum > 0.0 ? float(TreeImposter::kHeight * StripAspect(aspects[i]) / sum) : 0.0f;
        rectangles.push_back(Rectf(offset + texel, 0.0f, share - 2.0f * texel, 1.0f));
        offset += share;
    }
    return width;
}

RenderTexture* CreateImposterTexture(int width, int height, bool mipMaps)
{
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kTerrainOwnObjectHideFlags);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->AwakeAfterLoad(4);
    return texture;
}

TreeImposter::TreeImposter(TreeDatabase& trees) : m_Database(&trees), m_LastPitch(kNoAngle), m_LastYaw(kNoAngle)
{
    m_CameraMatrix.SetIdentity();
    if (!GetGpuCaps().hasRenderToTexture)
        return;
    m_Supported = true;
    dynamic_array<float> aspects(kMemTempAlloc);
    for (const TreeDatabase::Prototype& prototype : trees.GetPrototypes())
        aspects.push_back(prototype.treeAspectRatio);
    m_Width = LayoutImposterStrip(aspects.data(), aspects.size(), m_Rectangles);
    RenderTexture* texture = CreateImposterTexture(m_Width, kHeight, true);
    m_Texture = PPtr<RenderTexture>(texture ? texture->GetInstanceID() : 0);

    GameObject* gameObject = CreateGameObjectWithHideFlags("Imposter Camera", true, kTerrainOwnObjectHideFlags,
                                                           "Transform", "Camera", nullptr);
    auto* camera = gameObject ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
    if (!camera)
        return;
    m_Camera = PPtr<Camera>(camera->GetInstanceID());
    camera->SetTargetTexture(texture);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    camera->SetCullingMask(0);
    // The frame's camera loop never renders it on its own.
    camera->SetEnabled(false);
}

RenderTexture* TreeImposter::GetTexture() const
{
    return m_Texture;
}

Camera* TreeImposter::GetCamera() const
{
    return m_Camera;
}

void TreeImposter::Release()
{
    if (Camera* camera = m_Camera)
        if (GameObject* gameObject = camera->GetGameObjectPtr())
            DestroyGameObjectHierarchy(*gameObject);
    m_Camera = PPtr<Camera>();
    if (RenderTexture* texture = m_Texture)
        DeleteObject(texture);
    m_Texture = PPtr<RenderTexture>();
    m_Rectangles.clear();
}

void TreeImposter::GetBillboardFade(float& offsetFactor, float& fadeFactor) const
{
    float a = m_LastPitch * kRadToDeg;
    if (!std::isfinite(a))
        a = 0.0f;
    if (a > 90.0f)
        a -= 360.0f;
    offsetFactor = 1.0f - std::cos(a / kRadToDeg);
    const float t = std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
    fadeFactor = std::max(3.0f * t * t - 2.0f * t * t * t, 0.1f);
}

bool TreeImposter::Update(Camera& viewer)
{
    Camera* camera = m_Camera;
    RenderTexture* texture = m_Texture;
    Transform* viewerTransform = viewer.GetGameObject().QueryTransform();
    Transform* transform = camera ? camera->GetGameObject().QueryTransform() : nullptr;
    if (!m_Supported || !transform || !texture || !viewerTransform)
        return false;
    const Vector3f euler = QuaternionToEuler(viewerTransform->GetRotation(), kOrderZXY);
    const float pitch = euler.x;
    const float yaw = euler.y;
    if (texture->IsCreated() && !Turned(m_LastPitch, pitch) && !Turned(m_LastYaw, yaw))
        return false;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* passContext = GetShaderPassContext();
    if (!device || !passContext)
        return false;
    if (!device->IsInsideFrame())
        device->BeginFrame();

    m_LastPitch = pitch;
    m_LastYaw = yaw;
    ++m_RenderCount;
    transform->SetRotation(EulerToQuaternion(Vector3f(pitch, yaw, 0.0f), kOrderZXY));
    m_CameraMatrix = camera->GetWorldToCameraMatrix();

    CameraRenderList& list = GetCameraRenderList();
    Camera* previous = list.GetCurrentCamera();
    ShaderPassContext& context = *passContext;
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetClearFlags(2);
    camera->StandaloneSetup(context);
    camera->ClearTarget();
    if (const RenderSettings* settings = RenderSettings::Instance())
        settings->ApplyAmbient();
    for (size_t i = 0; i < m_Rectangles.size() && i < m_Database->GetPrototypes().size(); ++i)
        RenderPrototype(m_Rectangles[i], int(i));
    camera->SetClearFlags(2);
    if (previous)
        previous->StandaloneSetup(context);
    else
        list.SetCurrentCamera(nullptr);
    return false;
}

void TreeImposter::RenderPrototype(const Rectf& rect, int index)
{
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(index)];
    Mesh* mesh = prototype.mesh;
    Camera* camera = m_Camera;
    Transform* transform = camera ? camera->GetGameObject().QueryTransform() : nullptr;
    ShaderPassContext* context = GetShaderPassContext();
    if (prototype.materials.empty() || !mesh || !transform || !context)
        return;
    const float height = prototype.treeHeight;
    const float width = prototype.treeWidth;
    const float top = prototype.bounds.m_Center.y + prototype.bounds.m_Extent.y;
    const Vector3f forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    transform->SetPosition(Vector3f(0.0f, top - height * 0.5f, 0.0f) - forward * (2.0f * (width + height)));
    camera->SetClearFlags(4);
    camera->SetNormalizedViewportRect(rect);
    camera->SetAspect(StripAspect(prototype.treeAspectRatio));
    camera->SetOrthographicSize(std::max(height, width) * 0.5f);
    camera->StandaloneSetup(*context);
    Matrix4x4f identity;
    identity.SetIdentity();
    const int subMeshes = mesh->GetSubMeshCount();
    for (size_t m = 0; m < prototype.materials.size() && int(m) < subMeshes; ++m) {
        Material* material = prototype.materials[m];
        if (!material)
            continue;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
            if (const ShaderChannelMap* channels = material->SetPass(pass, *context, 0, true))
                DrawMeshNow(*channels, *mesh, identity, 0, int(m));
    }
}
