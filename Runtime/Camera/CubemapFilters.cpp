#include "Runtime/Camera/CubemapFilters.h"

#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>

namespace {
constexpr int kCubeFilterFaceCount = 6;

PPtr<Material> g_CubeBlendMaterial;
PPtr<Material> g_CubeCopyMaterial;
PPtr<Material> g_CubeBlurMaterial;
int g_ProbeCaptureCount = 0;

FastPropertyName g_CubeTexAName("_TexA");
FastPropertyName g_CubeTexBName("_TexB");
FastPropertyName g_CubeBlendName("_Blend");
FastPropertyName g_CubeSourceName("_MainTex");
// x face, y the level read, z the edge of the level written in pixels, w the edge of the level read.
FastPropertyName g_CubeFaceParamsName("_CubeFace");

Material* CubeFilterMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* material = cache)
        return material;
    Shader* shader = FindShaderByName(shaderName);
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), kBuiltinMaterialHideFlags);
    cache = material;
    return material;
}

RenderTexture* AsCubeRenderTexture(Texture* texture)
{
    if (!texture || texture->GetClassID() != RenderTexture::kClassID || texture->GetDimension() != kTexDimCube)
        return nullptr;
    return static_cast<RenderTexture*>(texture);
}

int CubeLevelEdge(const RenderTexture& texture, int level)
{
    return std::max(1, texture.GetWidth() >> level);
}

// Draws every pass of the material over one face and mip of the cube; the caller restores the target.
void DrawCubeFace(Material& material, RenderTexture& target, int level, int face)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    if (!device || !context || !RenderTexture::SetActive(&target, level, face))
        return;
    DeviceMatrixScope matrices(*device);
    LoadOrthoMatrix(-1.0f, 100.0f, 0, *device);
    const int subShader = material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material.GetPassCount(); ++pass)
        if (const ShaderChannelMap* channels = material.SetPass(pass, *context, subShader, true))
            DrawFullScreenQuad(*device, channels, false, 1.0f, 1.0f);
}

// Keeps the caller's render target across a filter's draws.
class CubeTargetScope
{
public:
    CubeTargetScope() : m_Previous(RenderTexture::GetActive()) {}
    ~CubeTargetScope() { RenderTexture::SetActive(m_Previous); }
    CubeTargetScope(const CubeTargetScope&) = delete;
    CubeTargetScope& operator=(const CubeTargetScope&) = delete;

private:
    RenderTexture* m_Previous;
};

// Draws source's readLevel into target's writeLevel for the faces in the mask.
void FilterCubeLevel(Material& material, RenderTexture& source, int readLevel, RenderTexture& target, int writeLevel,
                 int faceMask)
{
    material.SetTexture(g_CubeSourceName, source.GetInstanceID());
    for (int face = 0; face < kCubeFilterFaceCount; ++face) {
        if (!(faceMask & (1 << face)))
            continue;
        material.SetColor(g_CubeFaceParamsName, Vector4f(float(face), float(readLevel), float(CubeLevelEdge(target, writeLevel)),
                                                   float(CubeLevelEdge(source, readLevel))));
        DrawCubeFace(material, target, writeLevel, face);
    }
    material.SetTexture(g_CubeSourceName, 0);
}
} // namespace

bool BlendCubemap(Texture* a, Texture* b, float factor, Texture* destination)
{
    Material* material = CubeFilterMaterial(g_CubeBlendMaterial, "Hidden/CubeBlend");
    if (!material)
        return false;
    RenderTexture* target = AsCubeRenderTexture(destination);
    if (!a || !b || !target || !target->Create())
        return true;
    const CubeTargetScope keep;
    material->SetTexture(g_CubeTexAName, a->GetInstanceID());
    material->SetTexture(g_CubeTexBName, b->GetInstanceID());
    material->SetFloat(g_CubeBlendName, std::clamp(factor, 0.0f, 1.0f));
    for (int face = 0; face < kCubeFilterFaceCount; ++face) {
        material->SetColor(g_CubeFaceParamsName, Vector4f(float(face), 0.0f, float(CubeLevelEdge(*target, 0)), 0.0f));
        DrawCubeFace(*material, *target, 0, face);
    }
    material->SetTexture(g_CubeTexAName, 0);
    material->SetTexture(g_CubeTexBName, 0);
    return true;
}

int ConvolveReflectionProbeMips(RenderTexture* cube, RenderTexture* scratch, int flag, int faceMask, int firstMip,
                                int lastMip, bool finish)
{
    (void)flag;
    (void)finish;
    if (!AsCubeRenderTexture(cube) || !AsCubeRenderTexture(scratch) || !cube->Create() || !scratch->Create())
        return -1;
    Material* blur = CubeFilterMaterial(g_CubeBlurMaterial, "Hidden/CubeBlur");
    Material* copy = CubeFilterMaterial(g_CubeCopyMaterial, "Hidden/CubeCopy");
    if (!blur || !copy)
        return -1;
    const int levels = std::min(cube->GetMipCount(), scratch->GetMipCount());
    const int last = lastMip < 0 ? levels - 1 : std::min(lastMip, levels - 1);
    const CubeTargetScope keep;
    int filtered = 0;
    // A level is read from the cube and written into the scratch, then copied back: no draw reads the texture it
    // writes.
    for (int level = std::max(firstMip, 1); level <= last; ++level, ++filtered) {
        FilterCubeLevel(*blur, *cube, level - 1, *scratch, level, faceMask);
        FilterCubeLevel(*copy, *scratch, level, *cube, level, faceMask);
    }
    return filtered;
}

int& ReflectionProbeCaptureCount()
{
    return g_ProbeCaptureCount;
}

void ReleaseCubemapFilterMaterials()
{
    g_CubeBlendMaterial = nullptr;
    g_CubeCopyMaterial = nullptr;
    g_CubeBlurMaterial = nullptr;
}
