#include "Runtime/Player/Program/SplashShadows.h"

#include "Runtime/Camera/Blitter.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr int kMaxPlaneGroups = 4 * kSplashShadowLevels + 1;
constexpr float kPlaneTolerance = 0.5f;
constexpr uint32_t kShadowClearColor = 1;

struct PlaneGroup
{
    Vector3f normal;
    float distance = 0.0f;
    float key = 0.0f;
    // The mean depth of its triangles as the light sees them (larger is nearer).
    float lightDepth = 0.0f;
    int triangles[kSplashTriangleCount] = {};
    int count = 0;
};

struct PlaneGroups
{
    PlaneGroup groups[kMaxPlaneGroups];
    int count = 0;
    int of[kSplashTriangleCount] = {};
};

bool InPlane(const PlaneGroup& group, const Vector3f (&corners)[3])
{
    for (const Vector3f& p : corners)
        if (std::fabs(Dot(group.normal, p) + group.distance) > kPlaneTolerance)
            return false;
    return true;
}

PlaneGroups GroupByPlane(const SplashPose& pose, int levels)
{
    PlaneGroups planes;
    std::fill(std::begin(planes.of), std::end(planes.of), -1);
    for (int triangle : pose.order) {
        const Vector3f(&corners)[3] = pose.corners[triangle];
        int found = -1;
        for (int g = 0; g < planes.count && found < 0; ++g)
            if (InPlane(planes.groups[g], corners))
                found = g;
        if (found < 0 && planes.count < 4 * levels + 1) {
            const Vector3f cross = Cross(corners[1] - corners[0], corners[2] - corners[0]);
            const float length = Magnitude(cross);
            if (length >= 1.0f) {
                PlaneGroup& group = planes.groups[planes.count];
                group.normal = cross * (1.0f / length);
                group.distance = -Dot(group.normal, corners[0]);
                group.key = pose.keys[triangle];
                found = planes.count++;
            }
        }
        if (found >= 0) {
            PlaneGroup& group = planes.groups[found];
            group.triangles[group.count++] = triangle;
            planes.of[triangle] = found;
        }
    }
    return planes;
}

// The light turns with t about the logo's centre.
Matrix4x4f LightView(float t)
{
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.2f, 0.4f * t - 0.5f, 0.0f)));
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(-25.0f, -80.0f, 0.0f));
    Matrix4x4f view;
    MultiplyMatrices4x4(&rotation, &translation, &view);
    return view;
}

float DepthSeenBy(const Matrix4x4f& view, const Vector3f (&corners)[3])
{
    const Vector3f centre = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    return view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
}

// A level's four groups into the channels of the work target, the first group's the strongest.
void DrawLevelCasters(GfxDevice& device, Material& caster, const SplashPose& pose, const PlaneGroups& planes, int level)
{
    static const FastPropertyName colorName("_Color");
    for (int channel = 0; channel < 4; ++channel) {
        const int g = level * 4 + channel;
        if (g >= planes.count)
            return;
        const float intensity = planes.count > 1 ? 1.0f - 0.5f * float(g) / float(planes.count - 1) : 1.0f;
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        color[channel] = intensity;
        caster.SetColor(colorName, Vector4f(color[0], color[1], color[2], color[3]));
        const ShaderChannelMap* channels = SetSplashMaterialPass(caster);
        if (!channels)
            return;
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        const PlaneGroup& group = planes.groups[g];
        for (int i = 0; i < group.count; ++i)
            for (const Vector3f& p : pose.corners[group.triangles[i]])
                device.ImmediateVertex(p.x, p.y, p.z);
        device.ImmediateEnd();
    }
}

// Fills the target from the work map by blur passes that ping-pong with a scratch target of its size; the last
// pass's target is the shadow texture, the other goes back to the pool.
RenderTexture* BlurInto(TemporaryRenderTexturePool& pool, Material& blur, RenderTexture& work, int size, int passes)
{
    RenderTexture* result = pool.Get(size, size, 0, kRTFormatARGB32, 0, 0, 1);
    RenderTexture* scratch = pool.Get(size, size, 0, kRTFormatARGB32, 0, 0, 1);
    if (!result || !scratch) {
        if (result)
            pool.Release(result);
        if (scratch)
            pool.Release(scratch);
        return nullptr;
    }
    RenderTexture* source = &work;
    RenderTexture* targets[2] = {passes % 2 ? result : scratch, passes % 2 ? scratch : result};
    for (int pass = 0; pass < passes; ++pass) {
        RenderTexture* target = targets[pass % 2];
        Blitter::BlitWithMaterial(source, target, blur, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        source = target;
    }
    pool.Release(scratch);
    return result;
}
} // namespace

const ShaderChannelMap* SetSplashMaterialPass(Material& material)
{
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return nullptr;
    const int subShader = material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
    return material.SetPass(0, *context, subShader, true);
}

SplashPose PoseSplashLogo(const SplashLogo& logo, float t)
{
    SplashPose pose;
    BlendSplashKeyframes(logo.keyframes.data(), t, pose.vertices);
    for (int i = 0; i < kSplashTriangleCount; ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            const float* v = pose.vertices + logo.triangles[i][corner] * kSplashVertexFloats;
            pose.corners[i][corner] = Vector3f(v[0], v[1], v[2]);
        }
        const Vector3f& a = pose.corners[i][0];
        const Vector3f& b = pose.corners[i][1];
        const Vector3f& c = pose.corners[i][2];
        // Heron's formula.
        const float ab = Magnitude(b - a), bc = Magnitude(c - b), ca = Magnitude(a - c);
        const float s = 0.5f * (ab + bc + ca);
        const float area = std::sqrt(std::max(0.0f, s * (s - ab) * (s - bc) * (s - ca)));
        pose.keys[i] = 0.8f * std::sqrt(area) + 0.2f * std::min({a.z, b.z, c.z});
    }
    std::iota(pose.order, pose.order + kSplashTriangleCount, 0);
    std::sort(pose.order, pose.order + kSplashTriangleCount,
              [&](int l, int r) { return pose.keys[l] != pose.keys[r] ? pose.keys[l] > pose.keys[r] : l > r; });
    return pose;
}

bool RenderSplashShadows(GfxDevice& device, Material& caster, Material& blur, const SplashPose& pose, int logoSize,
                         bool simple, float t, SplashShadowMaps& maps)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    const int levels = simple ? 1 : kSplashShadowLevels;
    const int blurTargets = simple ? 2 : 3;
    RenderTexture* work = pool ? pool->Get(logoSize / 2, logoSize / 2, 0, kRTFormatARGB32, 0, 0, 1) : nullptr;
    if (!work)
        return false;
    PlaneGroups planes = GroupByPlane(pose, levels);
    const Matrix4x4f view = LightView(t);
    Matrix4x4f projection;
    projection.SetOrtho(-250.0f, 250.0f, -250.0f, 250.0f, -1000.0f, 1000.0f);
    MultiplyMatrices4x4(&projection, &view, &maps.light);
    for (int g = 0; g < planes.count; ++g) {
        PlaneGroup& group = planes.groups[g];
        for (int i = 0; i < group.count; ++i)
            group.lightDepth += DepthSeenBy(view, pose.corners[group.triangles[i]]) / float(group.count);
    }
    // A triangle takes the shadow of the drawn groups nearer the light than itself, never its own group's.
    for (int triangle = 0; triangle < kSplashTriangleCount; ++triangle) {
        const float depth = DepthSeenBy(view, pose.corners[triangle]);
        for (int g = 0; g < std::min(planes.count, 4 * levels); ++g)
            maps.falls[triangle][g] = g != planes.of[triangle] && planes.groups[g].lightDepth > depth + 1.0f;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int level = 0; level < levels; ++level) {
        RenderTexture::SetActive(work);
        device.Clear(kShadowClearColor, clear, 1.0f, 0);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity.GetPtr());
        device.SetWorldMatrix(view.GetPtr());
        DrawLevelCasters(device, caster, pose, planes, level);
        for (int k = 0; k < blurTargets; ++k) {
            RenderTexture* shadow = BlurInto(*pool, blur, *work, std::max(1, logoSize >> (k + 1)), k == 0 ? 2 : 4);
            if (!shadow) {
                pool->Release(work);
                ReleaseSplashShadows(maps);
                RenderTexture::SetActive(nullptr);
                return false;
            }
            maps.textures[maps.textureCount++] = shadow;
        }
    }
    pool->Release(work);
    RenderTexture::SetActive(nullptr);
    return true;
}

void ReleaseSplashShadows(SplashShadowMaps& maps)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (int i = 0; i < maps.textureCount; ++i)
        if (pool && maps.textures[i])
            pool->Release(maps.textures[i]);
    maps.textureCount = 0;
}
