#include "Runtime/Lights/ForwardLightAssignment.h"

#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Lights/LightState.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// The fade of list position k between its neighbours, or -1 when k has no neighbour on both sides or the gap
// crosses the important bias (important and automatic lights never fade into each other).
float FadeAtListPosition(const LightImportancePair* lights, int lightCount, int k)
{
    if (k <= 0 || k >= lightCount - 1)
        return -1.0f;
    const float previous = lights[k - 1].importance;
    const float next = lights[k + 1].importance;
    if (!(previous - next < kImportantLightBias))
        return -1.0f;
    return std::clamp((lights[k].importance - next) / (previous - next + 0.001f), 0.0f, 1.0f);
}

bool LayerInMask(int layer, uint32_t mask)
{
    return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0;
}

// Makes room for one more vertex light right after the per-pixel lights.
void InsertFirstVertexLight(ForwardLightsBlock& block, const ActiveLight* light)
{
    const ActiveLight** vertexLights = block.GetLights() + block.pixelLightCount;
    std::memmove(vertexLights + 1, vertexLights, sizeof(*vertexLights) * size_t(block.vertexLightCount));
    vertexLights[0] = light;
    ++block.vertexLightCount;
}

// Drops the room the block did not need; the block is the buffer's last.
void TrimToBlock(ForwardLightsBuffer& buffer, size_t offset)
{
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);
    const size_t lightCount = size_t(block.pixelLightCount + block.vertexLightCount);
    buffer.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * lightCount);
}

int FindListPosition(const LightImportancePair* lights, int lightCount, const ActiveLights& activeLights,
                     const ActiveLight* light)
{
    for (int k = lightCount - 1; k >= 0; --k)
        if (&activeLights.lights[size_t(lights[k].lightIndex)] == light)
            return k;
    return -1;
}
} // namespace

ColorRGBAf EvaluateLightColorForObject(const LightState& light, const AABB& localBounds, const Vector3f& position)
{
    const ColorRGBAf& color = light.linearColor;
    if (light.m_Type == kLightDirectional)
        return color;
    const float extentSquared = SqrMagnitude(localBounds.m_Extent);
    const float distanceSquared = SqrMagnitude(position - light.GetWorldPosition());
    const float rangeSquared = light.m_Range * light.m_Range;
    float attenuation = CalculateLightAttenuation(std::max(extentSquared, distanceSquared), light.m_Range);
    // An object larger than the light's reach is lit only in part.
    if (extentSquared > rangeSquared)
        attenuation *= rangeSquared / extentSquared;
    return ColorRGBAf(color.r * attenuation, color.g * attenuation, color.b * attenuation, color.a * attenuation);
}

void AddLightToSphericalHarmonics(const VisibleObject& object, const LightState& light, ForwardLightsBlock& block,
                                  float weight)
{
    const Vector3f center = object.worldAABB.m_Center;
    Vector3f direction;
    if (light.m_Type == kLightDirectional) {
        direction = -light.GetForward();
    } else {
        const Vector3f toLight = light.GetWorldPosition() - center;
        const float distance = Magnitude(toLight);
        if (distance > 1e-5f)
            direction = toLight / distance;
    }
    const ColorRGBAf color = EvaluateLightColorForObject(light, object.localAABB, center);
    block.ambient.AddDirectionalLight(direction, color.r * weight, color.g * weight, color.b * weight);
}

void CalculateForwardLightFades(int quotaPosition, ForwardLightsBuffer& buffer, size_t blockOffset,
                                const LightImportancePair* lights, int lightCount, const ActiveLights& activeLights,
                                bool lightmapped, const VisibleObject& object)
{
    ForwardLightsBlock& block = GetForwardLightsBlock(buffer, blockOffset);
    block.lastPixelLightFade = 1.0f;
    const float pixelFade = FadeAtListPosition(lights, lightCount, quotaPosition);
    if (pixelFade >= 0.0f) {
        block.lastPixelLightFade = pixelFade;
        // The faded light also lights the object the cheaper way, with the complementary weight.
        const ActiveLight& light = activeLights.lights[size_t(lights[quotaPosition].lightIndex)];
        if (!lightmapped) {
            if (light.type == kLightDirectional) {
                AddLightToSphericalHarmonics(object, *light.state, block, 1.0f - pixelFade);
            } else {
                InsertFirstVertexLight(block, &light);
                block.vertexLightCount = std::min(block.vertexLightCount, kMaxForwardVertexLights);
            }
        }
    }

    if (block.vertexLightCount == 0)
        return;
    block.lastVertexLightFade = 1.0f;
    // The fade is taken at the list position of the last vertex light.
    const ActiveLight* last = block.GetLights()[block.pixelLightCount + block.vertexLightCount - 1];
    const float vertexFade =
        FadeAtListPosition(lights, lightCount, FindListPosition(lights, lightCount, activeLights, last));
    if (vertexFade >= 0.0f)
        block.lastVertexLightFade = vertexFade;
}

size_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const LightImportancePair* lights, int lightCount,
                               const ActiveLights& activeLights, const VisibleObject& object,
                               const ForwardLightsSettings& settings)
{
    const uint32_t flags = settings.flags;
    const bool lightmapped = (flags & kForwardLightsLightmapped) != 0;
    const bool vertexLit = (flags & kForwardLightsVertexLit) != 0;
    const bool hasAddPass = (flags & kForwardLightsNoAddPass) == 0;
    const RenderNodeSource* source = object.source;
    const int layer = source ? source->GetLayer() : 0;
    const bool usesProbes = source && IsProbeLitNotLightmapped(*source, (flags & kForwardLightsUseLightProbes) != 0,
                                                               (flags & kForwardLightsUseProbeVolumes) != 0);
    lightCount = std::max(lightCount, 0);

    dynamic_array<LightImportancePair> onScreen(kMemTempAlloc);
    if (!vertexLit && object.filterOffScreenLights) {
        onScreen.reserve(size_t(lightCount));
        for (int k = 0; k < lightCount; ++k)
            if (!activeLights.lights[size_t(lights[k].lightIndex)].offScreen)
                onScreen.push_back(lights[k]);
        lights = onScreen.data();
        lightCount = static_cast<int>(onScreen.size());
    }

    // Room for every light of the list plus the faded one repeated as a vertex light; trimmed at the end.
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + sizeof(ForwardLightsBlock) +
                                sizeof(const ActiveLight*) * size_t(lightCount + 1));
    ForwardLightsBlock* block = new (buffer.data() + offset) ForwardLightsBlock();

    if (vertexLit) {
        block->ambient.SetZero();
        block->vertexLightCount = std::min(lightCount, kMaxVertexLitLights);
        for (int k = 0; k < block->vertexLightCount; ++k)
            block->GetLights()[k] = &activeLights.lights[size_t(lights[k].lightIndex)];
        TrimToBlock(buffer, offset);
        return offset;
    }

    if (activeLights.hasMainLight && !activeLights.lights.empty()) {
        const ActiveLight& candidate = activeLights.lights[0];
        if (LayerInMask(layer, candidate.cullingMask) && !candidate.hasCookie &&
            (!usesProbes || candidate.bakeKind != kLightBakeMixed))
            block->mainLight = &candidate;
    }
    if (usesProbes)
        block->ambient.SetZero();
    else
        block->ambient = settings.ambient;

    // Vertex lights wait here until every per-pixel light is known: those come first in the block.
    const ActiveLight* vertexLights[kMaxForwardVertexLights];
    int vertexCount = 0;
    int quotaPosition = -1;
    for (int k = 0; k < lightCount; ++k) {
        const ActiveLight& light = activeLights.lights[size_t(lights[k].lightIndex)];
        const bool realtimeOnLightmapped = lightmapped && light.bakeKind == kLightBakeRealtime;
        if (block->mainLight == &light && !realtimeOnLightmapped)
            continue;
        if (!block->mainLight && light.type == kLightDirectional && light.renderMode != kLightRenderModeNotImportant &&
            !light.hasCookie && !realtimeOnLightmapped) {
            block->mainLight = &light;
            continue;
        }
        const bool important = light.renderMode == kLightRenderModeImportant;
        const bool withinLimit =
            light.renderMode != kLightRenderModeNotImportant && block->pixelLightCount < settings.pixelLightLimit;
        if ((important || withinLimit) && hasAddPass) {
            block->GetLights()[block->pixelLightCount++] = &light;
            if (block->pixelLightCount == settings.pixelLightLimit && !important)
                quotaPosition = k;
        } else if (!lightmapped) {
            if (light.type == kLightDirectional || vertexCount == kMaxForwardVertexLights)
                AddLightToSphericalHarmonics(object, *light.state, *block, 1.0f);
            else
                vertexLights[vertexCount++] = &light;
        }
    }
    std::copy(vertexLights, vertexLights + vertexCount, block->GetLights() + block->pixelLightCount);
    block->vertexLightCount = vertexCount;

    CalculateForwardLightFades(quotaPosition, buffer, offset, lights, lightCount, activeLights, lightmapped, object);

    if (usesProbes) {
        LightProbeSample probes;
        if (SampleLightProbesForRenderer(*source, object.worldAABB.m_Center, probes))
            for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
                block->ambient[i] += probes.values[i];
    }
    TrimToBlock(buffer, offset);
    return offset;
}
