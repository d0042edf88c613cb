#include "Runtime/Shaders/ParsedShader.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* const kLightModeNames[kLightModeCount] = {"ALWAYS",       "VERTEX",          "VERTEXLM",    "VERTEXLMRGBM",
                                                      "FORWARDBASE",  "FORWARDADD",      "PREPASSBASE", "PREPASSFINAL",
                                                      "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",    "META"};
const int kLightModePaths[kLightModeCount] = {kRenderPathNone, 0, 1, 1, 2, 2, 3, 3, kRenderPathNone, kRenderPathNone, 4,
                                              kRenderPathNone};

struct QueueName
{
    const char* name;
    int value;
};
const QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};

std::atomic<int> g_GlobalMaximumLOD{INT_MAX};
thread_local std::string t_ShaderNameBeingLoaded;
ShaderFallbackHooks g_FallbackHooks;

std::string ToUpperAscii(const char* text)
{
    std::string upper = text ? text : "";
    for (char& c : upper)
        c = ToUpper(c);
    return upper;
}

int FindTag(const std::map<int, int>& tags, int tag)
{
    auto found = tags.find(tag);
    return found == tags.end() ? -1 : found->second;
}

// Reads a queue tag into queue, reporting a text that names no queue. False then.
bool ReadQueueTag(int valueID, int& queue)
{
    const char* text = ShaderTag::GetName(valueID);
    if (ParseRenderQueue(text, queue))
        return true;
    ReportMessage((std::string("Undefined Queue: '") + text + "'").c_str(), 0, "", __LINE__, kReportError);
    return false;
}

void PrintUnsupported(const char* format, const char* pass)
{
    PrintToLog("WARNING: Shader ");
    PrintToLog(format, GetShaderNameBeingLoaded(), pass);
}
} // namespace

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : nullptr;
}

int GetLightModeRenderPath(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModePaths[lightMode] : kRenderPathNone;
}

bool ParseRenderQueue(const char* text, int& queue)
{
    const std::string upper = ToUpperAscii(text);
    for (const QueueName& row : kQueueNames) {
        const size_t length = std::strlen(row.name);
        if (upper.compare(0, length, row.name) != 0)
            continue;
        if (upper.size() == length) {
            queue = row.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        if (end == rest)
            continue;
        // Offsets that do not fit an int saturate rather than wrap.
        const long long sum = static_cast<long long>(row.value) + std::clamp<long>(offset, INT_MIN, INT_MAX);
        queue = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
        return true;
    }
    return false;
}

int GetGlobalMaximumShaderLOD()
{
    return g_GlobalMaximumLOD.load(std::memory_order_relaxed);
}

void SetGlobalMaximumShaderLOD(int lod)
{
    g_GlobalMaximumLOD.store(lod, std::memory_order_relaxed);
}

void SetShaderNameBeingLoaded(const char* name)
{
    t_ShaderNameBeingLoaded = name ? name : "";
}

const char* GetShaderNameBeingLoaded()
{
    return t_ShaderNameBeingLoaded.c_str();
}

void SetShaderFallbackHooks(const ShaderFallbackHooks& hooks)
{
    g_FallbackHooks = hooks;
}

const ShaderFallbackHooks& GetShaderFallbackHooks()
{
    return g_FallbackHooks;
}

// ShaderPass

ShaderPass::ShaderPass(int passKind) : kind(passKind)
{
    stencil.readMask = StateValue::Fixed(255.0f);
    stencil.writeMask = StateValue::Fixed(255.0f);
    for (ShaderStencilFaceValues& face : stencil.faces)
        face.compare = StateValue::Fixed(8.0f);
}

ShaderPass::~ShaderPass()
{
    for (ShaderProgram*& program : programs)
        if (program) {
            program->Release();
            program = nullptr;
        }
}

void ShaderPass::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int ShaderPass::GetTag(int tag) const
{
    return FindTag(tags, tag);
}

void ShaderPass::UpdateLightMode()
{
    lightMode = kLightModeAlways;
    const int value = GetTag(kTagLightMode);
    if (value >= 0) {
        const char* text = ShaderTag::GetName(value);
        int found = -1;
        for (int mode = 0; mode < kLightModeCount && found < 0; ++mode)
            if (CompareIgnoreCase(text, kLightModeNames[mode]) == 0)
                found = mode;
        if (found >= 0)
            lightMode = found;
        else
            ReportMessage((std::string("Invalid lightMode: ") + text).c_str(), 0, "", __LINE__, kReportError);
    }
    const int options = GetTag(kTagRequireOptions);
    requiresSoftVegetation =
        options >= 0 && ToUpperAscii(ShaderTag::GetName(options)).find("SOFTVEGETATION") != std::string::npos;
}

bool ShaderPass::IsSupported() const
{
    if (kind == kGrabPass) {
        const GpuCaps& caps = GetGpuCaps();
        return caps.hasRenderToTexture && caps.imageEffectLevel >= 1;
    }
    if (kind == kUsePass)
        return false;
    if (!programs[1]) {
        PrintUnsupported("Unsupported: '%s' - Pass '%s' has no vertex shader\n", name.c_str());
        return false;
    }
    if (!programs[2]) {
        PrintUnsupported("Unsupported: '%s' - Pass '%s' has no fragment shader\n", name.c_str());
        return false;
    }
    return IsBlendStateSupported();
}

void ShaderPass::SetStageProgram(int stage, ShaderProgram* program, Shader*)
{
    if (!program || stage < 0 || stage >= kShaderStageCount)
        return;
    if (!program->HasVariants()) {
        broken = true;
        return;
    }
    const std::vector<KeywordMask>& failed = program->GetFailedKeywords();
    failedKeywords.insert(failedKeywords.end(), failed.begin(), failed.end());
    program->AddRef();
    if (programs[stage])
        programs[stage]->Release();
    programs[stage] = program;
    program->UpdateShadowKeywordFlag();
}

void ShaderPass::RemoveFailedVariants(Shader*)
{
    if (failedKeywords.empty())
        return;
    for (ShaderProgram* program : programs)
        if (program) {
            program->RemoveVariants(failedKeywords);
            if (program->GetVariantCount() == 0)
                broken = true;
        }
}

void ShaderPass::CollectStateProperties(const ShaderPropertySheet* defaultProperties, dynamic_array<int>& shaderUnion)
{
    stateProperties.clear();
    stateReadsUndeclaredProperties = false;
    ForEachStateValue([&](const StateValue& value) {
        const FastPropertyName property = value.name;
        if (!property.IsValid() || property.IsBuiltin())
            return;
        const int index = property.GetIndex();
        if (std::find(stateProperties.begin(), stateProperties.end(), index) == stateProperties.end())
            stateProperties.push_back(index);
        if (!defaultProperties || defaultProperties->FindProperty(property, kShaderPropFloat) < 0)
            stateReadsUndeclaredProperties = true;
    });
    for (int index : stateProperties)
        if (std::find(shaderUnion.begin(), shaderUnion.end(), index) == shaderUnion.end())
            shaderUnion.push_back(index);
}

// SubShader

SubShader::~SubShader()
{
    for (ShaderPass* pass : passes)
        pass->Release();
}

int SubShader::GetTag(int tag) const
{
    return FindTag(tags, tag);
}

void SubShader::UpdateFlags()
{
    renderPathMask = 0;
    forwardAddShadows = false;
    litPath = false;
    bool hasAlwaysPass = false;
    for (const ShaderPass* pass : passes) {
        const int path = GetLightModeRenderPath(pass->lightMode);
        if (path != kRenderPathNone)
            renderPathMask |= 1 << path;
        litPath = litPath || (renderPathMask & ((1 << 0) | (1 << 2) | (1 << 3))) != 0;
        if (pass->lightMode == kLightModeForwardAdd) {
            hasForwardAdd = true;
            bool shadowKeywords = false;
            for (const ShaderProgram* program : pass->programs)
                shadowKeywords = shadowKeywords || (program && program->UsesShadowKeywords());
            forwardAddShadows = forwardAddShadows || shadowKeywords || pass->HasTag(kTagShadowSupport);
        }
        hasAlwaysPass = hasAlwaysPass || pass->lightMode == kLightModeAlways;
    }
    if (renderPathMask == 0 && hasAlwaysPass)
        renderPathMask = (1 << 0) | (1 << 2);
    shadowCasterPass = FindPassByLightMode(kLightModeShadowCaster);
    if (GetTag(kTagForceNoShadowCasting) == kTagTrue)
        castsShadows = false;
    renderQueue = -1;
    const int queue = GetTag(kTagQueue);
    if (queue >= 0) {
        int value = -1;
        if (ReadQueueTag(queue, value))
            renderQueue = value;
    }
}

int SubShader::FindPassByLightMode(int lightMode) const
{
    const char* wanted = GetLightModeName(lightMode);
    if (!wanted)
        return -1;
    for (size_t i = 0; i < passes.size(); ++i) {
        const int value = passes[i]->GetTag(kTagLightMode);
        if (value >= 0 && CompareIgnoreCase(ShaderTag::GetName(value), wanted) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool SubShader::RemoveUnsupportedPasses()
{
    bool removedGroups[kRenderPathNone + 1] = {};
    bool removedAny = false;
    for (size_t i = 0; i < passes.size();) {
        ShaderPass* pass = passes[i];
        pass->UpdateLightMode();
        if (pass->IsSupported()) {
            ++i;
            continue;
        }
        const int lightModeTag = pass->GetTag(kTagLightMode);
        if (lightModeTag < 0 || (lightModeTag >= kTagVertex && lightModeTag <= kTagVertexLMRGBM))
            return false;
        removedGroups[GetLightModeRenderPath(pass->lightMode)] = true;
        pass->Release();
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
        removedAny = true;
    }
    for (size_t i = 0; i < passes.size();) {
        if (!removedGroups[GetLightModeRenderPath(passes[i]->lightMode)]) {
            ++i;
            continue;
        }
        passes[i]->Release();
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (removedAny && shadowCasterPass != -1)
        shadowCasterPass = FindPassByLightMode(kLightModeShadowCaster);
    if (passes.empty()) {
        PrintToLog("WARNING: Shader ");
        PrintToLog("Unsupported: '%s' - All passes removed\n", GetShaderNameBeingLoaded());
        return false;
    }
    return true;
}

SubShader* SubShader::Clone() const
{
    SubShader* copy = new SubShader();
    copy->passes = passes;
    for (ShaderPass* pass : copy->passes)
        pass->AddRef();
    copy->tags = tags;
    copy->lod = lod;
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    return copy;
}

// ParsedShader

ParsedShader::ParsedShader() : m_DefaultProperties(ShaderPropertySheet::Create(kMemShader))
{
}

ParsedShader::~ParsedShader()
{
    m_SubShaders.clear();
    m_DefaultProperties->Release();
}

void ParsedShader::UpdateActiveSubShader()
{
    m_LitPath = false;
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders) {
        subShader->UpdateFlags();
        m_LitPath = m_LitPath || subShader->litPath;
    }
    const int limit = m_MaximumLOD == -1 ? GetGlobalMaximumShaderLOD() : m_MaximumLOD;
    m_ActiveSubShader = -1;
    for (int path = 0; path < kRenderPathCount; ++path) {
        m_PathSubShaders[path] = -1;
        for (int j = 0; j < GetSubShaderCount(); ++j) {
            const SubShader& subShader = GetSubShader(j);
            if (subShader.passes.empty() || subShader.lod > limit)
                continue;
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = j;
            if (subShader.renderPathMask & (1 << path)) {
                m_PathSubShaders[path] = j;
                break;
            }
        }
    }
    // A path is offered only when no lower path is served by an earlier sub-shader; path 1 is exempt.
    for (int path = 0; path < kRenderPathCount; ++path) {
        if (path == 1 || m_PathSubShaders[path] == -1)
            continue;
        for (int lower = 0; lower < path; ++lower)
            if (m_PathSubShaders[lower] != -1 && m_PathSubShaders[lower] < m_PathSubShaders[path]) {
                m_PathSubShaders[path] = -1;
                break;
            }
    }
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (m_SubShaders.empty())
        return;
    const SubShader& active = GetActiveSubShader();
    const int queue = active.GetTag(kTagQueue);
    if (queue >= 0) {
        int value = 2000;
        if (ReadQueueTag(queue, value))
            m_RenderQueue = value;
    }
    m_IgnoreProjector = active.GetTag(kTagIgnoreProjector) == kTagTrue;
    const int disableBatching = active.GetTag(ShaderTag::GetOrCreateID("DisableBatching"));
    if (disableBatching >= 0) {
        if (disableBatching == kTagTrue)
            m_DisableBatching = 1;
        else if (disableBatching == ShaderTag::GetOrCreateID("LodFading"))
            m_DisableBatching = 2;
    }
}

void ParsedShader::SetMaximumLOD(int lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    UpdateActiveSubShader();
}

int ParsedShader::GetTag(int tag, bool activeOnly) const
{
    if (m_SubShaders.empty())
        return -1;
    if (activeOnly)
        return GetActiveSubShader().GetTag(tag);
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders) {
        const int value = subShader->GetTag(tag);
        if (value >= 0)
            return value;
    }
    return -1;
}

int ParsedShader::GetRenderQueue(int subShader) const
{
    if (subShader >= 0 && subShader < GetSubShaderCount() && GetSubShader(subShader).renderQueue != -1)
        return GetSubShader(subShader).renderQueue;
    return m_RenderQueue;
}

const char* ParsedShader::FindDependency(const char* dependencyName) const
{
    const size_t length = std::strlen(dependencyName);
    for (const auto& dependency : dependencies)
        if (dependency.first.size() == length && std::memcmp(dependency.first.data(), dependencyName, length) == 0)
            return dependency.second.c_str();
    return nullptr;
}

void ParsedShader::ResolveDependencies(const ReferencedShaderLookup& lookup)
{
    // A shader may name itself, as terrain shaders do for their add-pass and base-map passes; it is not findable
    // by name until its own parse ends.
    const char* own = GetShaderNameBeingLoaded();
    for (const auto& dependency : dependencies)
        if (!(own && dependency.second == own) && !lookup.Find(dependency.second.c_str()).found)
            PrintToLog("Shader '%s': dependency '%s' shader '%s' not found\n", GetShaderNameBeingLoaded(),
                       dependency.first.c_str(), dependency.second.c_str());
    RemoveUnsupportedSubShaders();
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        for (ShaderPass* pass : subShader->passes)
            pass->CollectStateProperties(m_DefaultProperties, m_StateProperties);
}

void ParsedShader::AppendFallback(const ReferencedShaderLookup& lookup)
{
    if (fallbackName.empty())
        return;
    const ReferencedShader fallback = lookup.Find(fallbackName.c_str());
    if (!fallback.found) {
        PrintToLog("Shader '%s': fallback shader '%s' not found\n", GetShaderNameBeingLoaded(), fallbackName.c_str());
        return;
    }
    if (!fallback.parsed) {
        PrintToLog("Shader '%s': failed to set fallback shader '%s'\n", GetShaderNameBeingLoaded(),
                   fallbackName.c_str());
        return;
    }
    // Counted first: a shader that names itself as its fallback must not copy what it appends.
    const int count = fallback.parsed->GetSubShaderCount();
    for (int i = 0; i < count; ++i)
        AddSubShader(fallback.parsed->GetSubShader(i).Clone());
}

void ParsedShader::RemoveUnsupportedSubShaders()
{
    for (int i = GetSubShaderCount() - 1; i >= 0; --i)
        if (!m_SubShaders[static_cast<size_t>(i)]->RemoveUnsupportedPasses())
            m_SubShaders.erase(m_SubShaders.begin() + i);
}

ShaderPropertySheet* ParsedShader::CopyDefaultProperties(int label) const
{
    ShaderPropertySheet* copy = ShaderPropertySheet::Create(label);
    copy->CopyFrom(*m_DefaultProperties);
    return copy;
}

ShaderPass* ParsedShader::FindPassByType(int lightMode, int& subShader) const
{
    subShader = -1;
    if (lightMode < 0 || lightMode >= kLightModeCount)
        return nullptr;
    const int limit = GetGlobalMaximumShaderLOD();
    for (int i = 0; i < GetSubShaderCount(); ++i) {
        const SubShader& candidate = GetSubShader(i);
        if (candidate.lod > limit)
            continue;
        for (ShaderPass* pass : candidate.passes)
            if (pass->lightMode == lightMode) {
                subShader = i;
                return pass;
            }
    }
    return nullptr;
}
