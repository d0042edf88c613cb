#include "Runtime/Player/Program/SplashDrawing.h"

#include "Runtime/Player/Program/SplashShadows.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SplashLogo.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kSplashHideFlags = 61;
constexpr uint32_t kSplashClearAll = 7;

enum SplashMaterialSlot
{
    kReceiverMaterial,
    kSimpleReceiverMaterial,
    kCasterMaterial,
    kBlurMaterial,
    kBlitMaterial,
    kSplashMaterialCount
};
constexpr const char* kSplashShaderNames[kSplashMaterialCount] = {
    "Internal-SplashShadowReceiver.shader", "Internal-SplashShadowReceiverSimple.shader",
    "Internal-SplashShadowCaster.shader", "Internal-SplashShadowBlur.shader", "Internal-BlitCopy.shader"};

// Instance IDs: the materials live as long as the engine keeps them, and a test's engine may go between runs.
int g_MaterialIDs[kSplashMaterialCount] = {};
int g_MaterialCreations = 0;
bool g_ReportedBadLogo = false;

Material* SplashMaterial(SplashMaterialSlot slot)
{
    if (g_MaterialIDs[slot] != 0)
        if (Object* existing = FindObjectInInstanceIDMap(g_MaterialIDs[slot]))
            return static_cast<Material*>(existing);
    g_MaterialIDs[slot] = 0;
    auto* shader =
        static_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::kClassID, kSplashShaderNames[slot]));
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), kSplashHideFlags);
    if (!material)
        return nullptr;
    g_MaterialIDs[slot] = material->GetInstanceID();
    ++g_MaterialCreations;
    return material;
}

constexpr int kSplashShadowTextureCount = kSplashShadowTextures;
const std::array<FastPropertyName, kSplashShadowTextureCount>& ShadowTextureNames()
{
    static const std::array<FastPropertyName, kSplashShadowTextureCount> names = {
        FastPropertyName("orbel_SplashScreenShadowTex0"), FastPropertyName("orbel_SplashScreenShadowTex1"),
        FastPropertyName("orbel_SplashScreenShadowTex2"), FastPropertyName("orbel_SplashScreenShadowTex3"),
        FastPropertyName("orbel_SplashScreenShadowTex4"), FastPropertyName("orbel_SplashScreenShadowTex5"),
        FastPropertyName("orbel_SplashScreenShadowTex6"), FastPropertyName("orbel_SplashScreenShadowTex7"),
        FastPropertyName("orbel_SplashScreenShadowTex8")};
    return names;
}

// The stored logo; false (reported once) when the built-in asset is missing or damaged.
bool LoadSplashLogo(SplashLogo& logo)
{
    auto* asset =
        static_cast<TextAsset*>(GetBuiltinResourceManager().GetResource(TextAsset::kClassID, "OrbelSplash-logo.bytes"));
    std::string error = "the splash logo is missing";
    if (asset && ReadSplashLogo(asset->GetScriptText().data(), asset->GetScriptText().size(), logo, error))
        return true;
    if (!g_ReportedBadLogo)
        ORBEL_ERROR(("The splash shows no logo: " + error).c_str());
    g_ReportedBadLogo = true;
    return false;
}

const FastPropertyName& LightMatrixName(int level)
{
    static const FastPropertyName names[kSplashShadowLevels] = {FastPropertyName("orbel_SplashLight0"),
                                                                FastPropertyName("orbel_SplashLight1"),
                                                                FastPropertyName("orbel_SplashLight2")};
    return names[level];
}

// The shadow maps and the light to the receiver; maps it does not get read black, no shadow.
void SetReceiverShadows(Material& receiver, const SplashShadowMaps& maps)
{
    Texture2D* black = GetBlackTexture();
    for (int i = 0; i < kSplashShadowTextureCount; ++i) {
        const int id = i < maps.textureCount ? maps.textures[i]->GetInstanceID() : black ? black->GetInstanceID() : 0;
        receiver.SetTexture(ShadowTextureNames()[size_t(i)], id);
    }
    for (int level = 0; level < kSplashShadowLevels; ++level)
        receiver.SetMatrix(LightMatrixName(level), maps.light);
}

// One batch in key order: each triangle's colour blended toward white by u, its face normal, and in four texture
// coordinate sets the flags of the groups whose shadow falls on it.
void DrawLogoTriangles(GfxDevice& device, Material& receiver, const SplashPose& pose, const SplashShadowMaps& maps,
                       float t)
{
    ColorRGBAf colors[kSplashTriangleCount];
    ComputeSplashTriangleColors(colors);
    SetReceiverShadows(receiver, maps);
    const ShaderChannelMap* channels = SetSplashMaterialPass(receiver);
    if (!channels)
        return;
    const float u = std::clamp(t * 0.69f, 0.0f, 1.0f);
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    for (int triangle : pose.order) {
        const ColorRGBAf& color = colors[triangle];
        device.ImmediateColor(color.r * (1.0f - u) + u, color.g * (1.0f - u) + u, color.b * (1.0f - u) + u, 1.0f);
        const Vector3f(&corners)[3] = pose.corners[triangle];
        Vector3f normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
        const float length = Magnitude(normal);
        normal = length < 0.00001f ? Vector3f(0.0f, 0.0f, -1.0f) : normal * (1.0f / length);
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        const float* falls = maps.falls[triangle];
        for (int unit = 0; unit < 4; ++unit)
            device.ImmediateTexCoord(unit, falls[unit * 3], falls[unit * 3 + 1], falls[unit * 3 + 2]);
        for (const Vector3f& p : corners)
            device.ImmediateVertex(p.x, p.y, p.z);
    }
    device.ImmediateEnd();
}

// The shadow maps, then the logo's pass into its own target, cleared to the background; the caller's matrices
// come back.
bool DrawLogoTarget(GfxDevice& device, RenderTexture& target, Material& receiver, const SplashFrame& frame, float t)
{
    SplashLogo logo;
    if (!LoadSplashLogo(logo))
        return false;
    const SplashPose pose = PoseSplashLogo(logo, t);
    const Matrix4x4f projection = device.GetProjectionMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    SplashShadowMaps maps;
    Material* caster = SplashMaterial(kCasterMaterial);
    Material* blur = SplashMaterial(kBlurMaterial);
    if (caster && blur)
        RenderSplashShadows(device, *caster, *blur, pose, frame.logoSize, frame.simple, t, maps);
    RenderTexture::SetActive(&target);
    device.Clear(kSplashClearAll, &kSplashBackground.r, 1.0f, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    SetupSplashCamera(t);
    DrawLogoTriangles(device, receiver, pose, maps, t);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(world.GetPtr());
    RenderTexture::SetActive(nullptr);
    ReleaseSplashShadows(maps);
    return true;
}

// Logo and text over the screen in pixels (y up), fading out between 3.8 and 4.3 s.
void CompositeSplash(GfxDevice& device, RenderTexture* logo, Texture2D& text, const SplashLayout& layout, float width,
                     float height, float elapsed)
{
    LoadScreenPixelMatrix(device);
    const float alpha = SplashFadeAlpha(elapsed);
    const auto alphaByte = static_cast<uint8_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    const float a = float(layout.logoSize);
    if (logo) {
        const Rectf rect(width / 2 - a / 2, height / 2 + a / 2 + a / 9, a, -a);
        Material* blit = alpha > 0.99f ? SplashMaterial(kBlitMaterial) : nullptr;
        DrawGUITexture(rect, logo, PackedColor32(128, 128, 128, alphaByte), blit);
    }
    const float tw = float(layout.textWidth), th = float(layout.textHeight);
    DrawGUITexture(Rectf(width / 2 - tw / 2, height / 2 + th / 2 - a / 3, tw, -th), &text,
                   PackedColor32(255, 255, 255, alphaByte), nullptr);
}
} // namespace

int GetSplashMaterialCreations()
{
    return g_MaterialCreations;
}

void SetupSplashCamera(float t)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const SplashCamera camera = ComputeSplashCamera(t);
    const float c = std::cos(camera.angle), s = std::sin(camera.angle);
    // p -> R(angle) (p - (25, 80, 0)) + (0, 0, distance).
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 0) = c;
    world.Get(0, 1) = -s;
    world.Get(1, 0) = s;
    world.Get(1, 1) = c;
    world.Get(0, 3) = -(c * 25.0f - s * 80.0f);
    world.Get(1, 3) = -(s * 25.0f + c * 80.0f);
    world.Get(2, 3) = camera.distance;
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.0f, 100.0f, 1000.0f);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(world.GetPtr());
}

SplashFrame RenderSplashFrame()
{
    SplashFrame frame;
    GfxDevice* device = GetGfxDevice();
    const ScreenManagerWin* screen = GetScreenManager();
    if (!device || !screen)
        return frame;
    const float elapsed = GetSplashElapsed();
    auto* text =
        static_cast<Texture2D*>(GetBuiltinResourceManager().GetResource(Texture2D::kClassID, "OrbelSplash-text.png"));
    if (!text)
        return frame;
    const int width = screen->GetWidth(), height = screen->GetHeight();
    const SplashLayout layout = ComputeSplashLayout(width, height);
    if (!device->IsInsideFrame())
        device->BeginFrame();
    if (!device->IsValidState()) {
        device->HandleInvalidState();
        return frame;
    }
    RenderTexture::SetActive(nullptr);
    device->Clear(kSplashClearAll, &kSplashBackground.r, 1.0f, 0);
    frame.drawn = true;
    frame.logoSize = layout.logoSize;
    const GpuCaps& caps = GetGpuCaps();
    frame.simple = caps.shaderCaps < 30 || caps.maxTexImageUnits < 9;
    Material* receiver = SplashMaterial(frame.simple ? kSimpleReceiverMaterial : kReceiverMaterial);
    for (SplashMaterialSlot slot : {kCasterMaterial, kBlurMaterial, kBlitMaterial})
        SplashMaterial(slot);
    if (elapsed < 0.5f)
        return frame;
    const float t = SplashAnimationTime(elapsed);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* logoTarget =
        pool && receiver ? pool->Get(layout.logoSize, layout.logoSize, kDepthFormat24Stencil, kRTFormatARGB32, 0, 0, 1)
                         : nullptr;
    frame.logoDrawn = logoTarget && DrawLogoTarget(*device, *logoTarget, *receiver, frame, t);
    CompositeSplash(*device, frame.logoDrawn ? logoTarget : nullptr, *text, layout, float(width), float(height),
                    elapsed);
    if (logoTarget)
        pool->Release(logoTarget);
    return frame;
}

void DrawSplashScreen()
{
    if (!RenderSplashFrame().drawn)
        return;
    if (PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice()) {
        device->EndFrame();
        device->PresentFrame();
    }
}
