#include "Runtime/ShaderVariants/ShaderWarmup.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <cstring>
#include <unordered_set>

namespace {
// The default vertex layout of position, normal, colour, both texture coordinates and tangent: 60 bytes.
constexpr uint32_t kWarmupChannelMask = 159;
constexpr uint32_t kWarmupVertexStride = 60;
constexpr uint32_t kWarmupVertexCount = 3;
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;
} // namespace

WarmupScope::WarmupScope() : m_Device(GetGfxDevice()), m_Context(GetShaderPassContext())
{
    if (!m_Device || !m_Context)
        return;
    if (!m_Device->IsInsideFrame()) {
        m_Device->BeginFrame();
        m_BeganFrame = true;
    }
    if (!m_Device->IsValidState())
        return;
    DynamicGeometryBuffer* geometry = m_Device->GetDynamicGeometryBuffer();
    if (m_Device->GetRenderer() == kGfxRendererNull || !geometry)
        return;
    if (!geometry->GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangles, m_Triangle))
        return;
    std::memset(m_Triangle.vertexData, 0, size_t(kWarmupVertexStride) * kWarmupVertexCount);
    geometry->ReleaseChunk(m_Triangle, kWarmupVertexCount, 0);
    m_HasTriangle = true;
    m_Matrices.emplace(*m_Device);
    LoadOrthoMatrix(-1.0f, 100.0f, 0, *m_Device);
    m_SavedKeywords = m_Context->globalKeywords;
}

WarmupScope::~WarmupScope()
{
    if (m_HasTriangle)
        m_Context->globalKeywords = m_SavedKeywords;
    m_Matrices.reset();
    if (m_BeganFrame)
        m_Device->EndFrame();
}

void WarmupScope::DrawVariant(Shader& shader, ShaderPass& pass, const KeywordMask& keywords)
{
    ParsedShader* parsed = shader.GetParsedShader();
    if (!m_HasTriangle || !parsed)
        return;
    m_Context->globalKeywords = keywords;
    const ShaderChannelMap* channels = pass.Apply(0, parsed->GetDefaultProperties(), *m_Context, &shader, 0);
    if (!channels)
        return;
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(kWarmupChannelMask);
    const uint32_t read = channels->sourceMap & kWarmupChannelMask;
    m_Device->GetDynamicGeometryBuffer()->DrawChunk(m_Triangle, *channels, read,
                                                    format->GetVertexDeclaration(*m_Device, read, nullptr), nullptr, 0);
}

namespace {
// The passes and stage programs one WarmupAllShaders run has drawn already.
struct WarmedSets
{
    std::unordered_set<const ShaderPass*> passes;
    std::unordered_set<const ShaderProgram*> programs;
};

// The stage with more variants (fragment on a tie) stands for the pass; each of its variants is drawn once.
int WarmupPass(WarmupScope& scope, WarmedSets& warmed, Shader& shader, ShaderPass& pass)
{
    if (pass.kind != ShaderPass::kNormal || !warmed.passes.insert(&pass).second)
        return 0;
    ShaderProgram* vertex = pass.programs[kVertexStage];
    ShaderProgram* fragment = pass.programs[kFragmentStage];
    ShaderProgram* chosen = vertex;
    if (!vertex || (fragment && fragment->GetVariantCount() >= vertex->GetVariantCount()))
        chosen = fragment;
    if (!chosen)
        return 1;
    if (!warmed.programs.insert(chosen).second)
        return 0;
    const int count = chosen->GetVariantCount();
    for (int i = 0; i < count; ++i)
        scope.DrawVariant(shader, pass, chosen->GetVariant(i)->keywords);
    return count;
}

int WarmupShaderPasses(WarmupScope& scope, WarmedSets& warmed, Shader& shader, ParsedShader& parsed)
{
    int combinations = 0;
    for (int s = 0; s < parsed.GetSubShaderCount(); ++s) {
        SubShader& subShader = parsed.GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            combinations += WarmupPass(scope, warmed, shader, *subShader.GetPass(p));
    }
    return combinations;
}
} // namespace

void WarmupAllShaders()
{
    const double start = GetTimeSinceStartup();
    WarmupScope scope;
    if (!scope.CanDraw())
        return;
    WarmedSets warmed;
    ObjectPtrArray shaders;
    FindObjectsOfClass(Shader::kClassID, shaders, false);
    int shaderCount = 0;
    int combinations = 0;
    for (Object* object : shaders) {
        Shader& shader = *static_cast<Shader*>(object);
        ParsedShader* parsed = shader.GetParsedShader();
        if (!parsed)
            continue;
        ++shaderCount;
        combinations += WarmupShaderPasses(scope, warmed, shader, *parsed);
    }
    PrintToLog("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations,
               GetTimeSinceStartup() - start);
}
