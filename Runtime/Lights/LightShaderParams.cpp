#include "Runtime/Lights/LightShaderParams.h"

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lights/ForwardLightAssignment.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightRenderSettingsSource.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace {
// The light keywords are registered first, so their indices are fixed.
constexpr int kLightTypeKeywordCount = 5;
constexpr int kKeywordDirectionalCookie = 2;
constexpr int kKeywordPoint = 3;
constexpr int kKeywordPointCookie = 4;
constexpr int kKeywordVertexLightOn = 24;

LightRenderSettingsSource g_RenderSettingsSource;
// A static name waits in the start-up queue and is interned again whenever the name table is built.
FastPropertyName g_LightTextureName("_LightTexture0");

// Built-in value indices of the light names, looked up once.
struct LightParamIndices
{
    int worldSpaceLightPos = -1;
    int lightColor = -1;
    int vertexLightParams = -1;
    int lightModelAmbient = -1;
    int fourLightPosX = -1;
    int fourLightPosY = -1;
    int fourLightPosZ = -1;
    int fourLightAtten = -1;
    int lightMatrix = -1;
    int viewMatrix = -1;
};

int VectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

int MatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, index);
    return index;
}

const LightParamIndices& GetLightParamIndices()
{
    static const LightParamIndices indices = [] {
        LightParamIndices found;
        found.worldSpaceLightPos = VectorIndex("_WorldSpaceLightPos0");
        found.lightColor = VectorIndex("_LightColor0");
        found.vertexLightParams = VectorIndex("orbel_VertexLightParams");
        found.lightModelAmbient = VectorIndex("glstate_lightmodel_ambient");
        found.fourLightPosX = VectorIndex("orbel_4LightPosX0");
        found.fourLightPosY = VectorIndex("orbel_4LightPosY0");
        found.fourLightPosZ = VectorIndex("orbel_4LightPosZ0");
        found.fourLightAtten = VectorIndex("orbel_4LightAtten0");
        found.lightMatrix = MatrixIndex("_LightMatrix0");
        found.viewMatrix = MatrixIndex("orbel_MatrixV");
        return found;
    }();
    return indices;
}

BuiltinShaderParamValues* GetBuiltinValues()
{
    GfxDevice* device = GetGfxDevice();
    return device ? &device->GetBuiltinParamValues() : nullptr;
}

Vector4f ScaledColor(const float color[4], float scale)
{
    return Vector4f(color[0] * scale, color[1] * scale, color[2] * scale, color[3] * scale);
}

void ClearLightTypeKeywords(KeywordMask& keywords)
{
    for (int keyword = 0; keyword < kLightTypeKeywordCount; ++keyword)
        keywords.reset(keyword);
}

// The texture a light binds as _LightTexture0, or null.
Texture* FindLightTexture(const LightState& light)
{
    Texture* cookie = light.m_Cookie.Resolve();
    switch (light.m_Type) {
    case kLightSpot:
        if (!cookie && g_RenderSettingsSource.getSpotCookie)
            cookie = PPtr<Texture>(g_RenderSettingsSource.getSpotCookie()).Resolve();
        return cookie;
    case kLightDirectional:
        return cookie;
    case kLightPoint:
        return cookie ? cookie : GetAttenuationTexture();
    default:
        return nullptr;
    }
}

void WriteLightMatrix(const LightState& light, BuiltinShaderParamValues& values)
{
    const int index = GetLightParamIndices().lightMatrix;
    if (index >= 0)
        CalculateLightMatrix(light, values.GetWritableMatrixParam(index));
}

void SetBuiltinVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    if (index >= 0)
        values.SetVectorParam(index, value);
}

Vector4f TowardsDirectionalLight(const LightState& light)
{
    const Vector3f forward = light.GetForward();
    return Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
}

// What a forward pass reads of its one per-pixel light; lightPos becomes _WorldSpaceLightPos0.
void SetupPixelLight(const LightState& light, const Vector4f& lightPos, float fade, ShaderPassContext& context)
{
    if (BuiltinShaderParamValues* values = GetBuiltinValues()) {
        SetBuiltinVector(*values, GetLightParamIndices().worldSpaceLightPos, lightPos);
        WriteLightMatrix(light, *values);
    }
    SetLightKeywords(light, context);
    SetLightColorAndCookie(light, fade, context);
}
} // namespace

void SetLightRenderSettingsSource(const LightRenderSettingsSource& source)
{
    g_RenderSettingsSource = source;
}

const LightRenderSettingsSource& GetLightRenderSettingsSource()
{
    return g_RenderSettingsSource;
}

void CalculateLightMatrix(const LightState& light, Matrix4x4f& out)
{
    const float range = light.m_Range;
    Matrix4x4f scale;
    switch (light.m_Type) {
    case kLightSpot: {
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        Matrix4x4f projection;
        projection.SetIdentity();
        // w = 2 tan(half angle) x depth, so x/w and y/w span [-0.5, 0.5] inside the cone.
        projection.Get(3, 2) = 2.0f / light.spotCotangent;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scaled;
        MultiplyMatrices4x4(&scale, &light.worldToLocal, &scaled);
        MultiplyMatrices4x4(&projection, &scaled, &out);
        return;
    }
    case kLightDirectional: {
        if (!light.hasCookie)
            return;
        const float inverseSize = 1.0f / light.m_CookieSize;
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scaled;
        MultiplyMatrices4x4(&scale, &light.worldToLocal, &scaled);
        MultiplyMatrices4x4(&translate, &scaled, &out);
        return;
    }
    case kLightPoint:
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        MultiplyMatrices4x4(&scale, &light.worldToLocal, &out);
        return;
    default:
        return;
    }
}

void SetLightKeywords(const LightState& light, ShaderPassContext& context)
{
    KeywordMask& keywords = context.globalKeywords;
    ClearLightTypeKeywords(keywords);
    switch (light.m_Type) {
    case kLightSpot:
        keywords.set(kKeywordSpot);
        break;
    case kLightDirectional:
        keywords.set(light.hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        keywords.set(light.hasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

Texture* SetLightColorAndCookie(const LightState& light, float fade, ShaderPassContext& context)
{
    if (BuiltinShaderParamValues* values = GetBuiltinValues())
        SetBuiltinVector(*values, GetLightParamIndices().lightColor, ScaledColor(light.shaderData.color, fade));
    Texture* texture = FindLightTexture(light);
    if (texture) {
        const ShaderTextureInfo info = GetShaderTextureInfo(*texture);
        context.globalProperties.SetTexture(g_LightTextureName, &info);
    }
    return texture;
}

void SetupForwardAddLight(const LightState& light, float fade, ShaderPassContext& context)
{
    const Vector3f position = light.GetWorldPosition();
    const Vector4f lightPos = light.m_Type == kLightDirectional ? TowardsDirectionalLight(light)
                                                                : Vector4f(position.x, position.y, position.z, 1.0f);
    SetupPixelLight(light, lightPos, fade, context);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context)
{
    const LightParamIndices& indices = GetLightParamIndices();
    BuiltinShaderParamValues* values = GetBuiltinValues();
    const int count = std::clamp(block.vertexLightCount, 0, kMaxForwardVertexLights);
    if (count == 0) {
        context.globalKeywords.reset(kKeywordVertexLightOn);
    } else {
        context.globalKeywords.set(kKeywordVertexLightOn);
        Vector4f posX, posY, posZ;
        Vector4f atten(1.0f, 1.0f, 1.0f, 1.0f);
        Vector4f colors[kMaxForwardVertexLights];
        const ActiveLight* const* lights = block.GetVertexLights();
        for (int i = 0; i < count; ++i) {
            const LightState& light = *lights[i]->state;
            float weight = 1.0f;
            if (i == 0 && block.lastPixelLightFade != 1.0f)
                weight = 1.0f - block.lastPixelLightFade;
            else if (i == count - 1)
                weight = block.lastVertexLightFade;
            const Vector3f position = light.GetWorldPosition();
            (&posX.x)[i] = position.x;
            (&posY.x)[i] = position.y;
            (&posZ.x)[i] = position.z;
            (&atten.x)[i] = 25.0f / (light.m_Range * light.m_Range);
            colors[i] = ScaledColor(light.shaderData.color, weight);
        }
        if (values) {
            SetBuiltinVector(*values, indices.fourLightPosX, posX);
            SetBuiltinVector(*values, indices.fourLightPosY, posY);
            SetBuiltinVector(*values, indices.fourLightPosZ, posZ);
            SetBuiltinVector(*values, indices.fourLightAtten, atten);
            for (int i = 0; i < kMaxForwardVertexLights; ++i)
                values->SetVectorParam(kShaderVecLightColor0 + i, colors[i]);
        }
    }

    if (!block.mainLight) {
        if (values)
            SetBuiltinVector(*values, indices.lightColor, Vector4f());
        return;
    }
    // Lit as a directional light, whatever its type.
    const LightState& main = *block.mainLight->state;
    SetupPixelLight(main, TowardsDirectionalLight(main), 1.0f, context);
}

void WriteVertexLightParams(int count, const LightShaderData* lights, ShaderPassContext& context)
{
    count = std::clamp(count, 0, kMaxVertexLitLights);
    BuiltinShaderParamValues* values = GetBuiltinValues();
    if (values) {
        const int viewIndex = GetLightParamIndices().viewMatrix;
        Matrix4x4f view;
        view.SetIdentity();
        if (viewIndex >= 0)
            view = values->GetMatrixParam(viewIndex);
        for (int i = 0; i < count; ++i) {
            const LightShaderData& light = lights[i];
            const Vector3f position(light.position[0], light.position[1], light.position[2]);
            values->SetVectorParam(kShaderVecLightColor0 + i, ScaledColor(light.color, 1.0f));
            Vector4f viewPosition;
            if (light.type == static_cast<float>(kLightDirectional)) {
                const Vector3f direction = -view.MultiplyVector3(position);
                viewPosition = Vector4f(direction.x, direction.y, direction.z, 0.0f);
            } else {
                const Vector3f point = view.MultiplyPoint3(position);
                viewPosition = Vector4f(point.x, point.y, point.z, 1.0f);
            }
            values->SetVectorParam(kShaderVecLightPosition0 + i, viewPosition);
            const float rangeSquared = light.range * light.range;
            if (light.spotAngle > 0.0f) {
                const Vector3f spot = -view.MultiplyVector3(
                    Vector3f(light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]));
                values->SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(spot.x, spot.y, spot.z, 0.0f));
                const float angle = light.spotAngle * (kPi / 180.0f);
                const float cosHalf = std::cos(angle * 0.5f);
                const float difference = std::cos(angle * 0.25f) - cosHalf;
                values->SetVectorParam(kShaderVecLightAtten0 + i,
                                       Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f,
                                                light.quadraticAttenuation, rangeSquared));
            } else {
                values->SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
                values->SetVectorParam(kShaderVecLightAtten0 + i,
                                       Vector4f(-1.0f, 1.0f, light.quadraticAttenuation, rangeSquared));
            }
        }
        for (int i = count; i < kMaxVertexLitLights; ++i) {
            values->SetVectorParam(kShaderVecLightColor0 + i, Vector4f());
            values->SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        }
        SetBuiltinVector(*values, GetLightParamIndices().vertexLightParams,
                         Vector4f(static_cast<float>(count), 0.0f, 1.0f, 0.0f));
    }
    bool anySpot = false;
    bool anyLocal = false;
    for (int i = 0; i < count; ++i) {
        anySpot = anySpot || lights[i].spotAngle > 0.0f;
        anyLocal = anyLocal || lights[i].type != static_cast<float>(kLightDirectional);
    }
    ClearLightTypeKeywords(context.globalKeywords);
    if (anySpot)
        context.globalKeywords.set(kKeywordSpot);
    else if (anyLocal)
        context.globalKeywords.set(kKeywordPoint);
}

void SetupVertexLightsForPass(int count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    count = std::clamp(count, 0, kMaxVertexLitLights);
    LightShaderData data[kMaxVertexLitLights];
    for (int i = 0; i < count; ++i) {
        data[i] = lights[i]->state->shaderData;
        for (int channel = 0; channel < 3; ++channel)
            data[i].color[channel] *= lights[i]->fade;
        data[i].color[3] = 1.0f;
    }
    WriteVertexLightParams(count, data, context);
}

namespace Graphics {
void SetupVertexLights(const Light* const* lights, int count)
{
    if (BuiltinShaderParamValues* values = GetBuiltinValues()) {
        // Without render settings there is no ambient.
        Vector4f ambient;
        ColorRGBAf sky;
        float intensity = 0.0f;
        if (g_RenderSettingsSource.getAmbientSky && g_RenderSettingsSource.getAmbientSky(sky, intensity)) {
            float rgb[3] = {sky.r * intensity, sky.g * intensity, sky.b * intensity};
            if (GetActiveColorSpace() == kLinearColorSpace)
                for (float& channel : rgb)
                    channel = GammaToLinearSpace(channel);
            ambient = Vector4f(rgb[0] * 0.5f, rgb[1] * 0.5f, rgb[2] * 0.5f, sky.a * intensity * 0.5f);
        }
        SetBuiltinVector(*values, GetLightParamIndices().lightModelAmbient, ambient);
    }
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return;
    LightShaderData data[kMaxVertexLitLights];
    int used = 0;
    for (int i = 0; i < count && used < kMaxVertexLitLights; ++i)
        if (lights[i])
            data[used++] = lights[i]->GetState().shaderData;
    WriteVertexLightParams(used, data, *context);
}
} // namespace Graphics

void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool targetRelative, GfxDevice& device)
{
    Rectf pixels(lightRect.x * viewport.width, lightRect.y * viewport.height, lightRect.width * viewport.width,
                 lightRect.height * viewport.height);
    if (!targetRelative) {
        pixels.x += viewport.x;
        pixels.y += viewport.y;
    }
    device.SetScissorRect(RectfToRectInt(pixels));
}

void RestoreLightScissorRect(bool scissorWasOn, const RectInt& saved, GfxDevice& device)
{
    if (scissorWasOn)
        device.SetScissorRect(saved);
    else
        device.DisableScissor();
}
