#include "Runtime/Shaders/Shader.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderProgramBuilder.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

Shader* g_ErrorShader = nullptr;
Shader* g_ClearShader = nullptr;
ParsedShader* g_ErrorParsedShader = nullptr;
bool g_GlobalMaximumLODInitialized = false;
BuiltinShaderSource g_BuiltinShaderSource = nullptr;
ClearPassCachesFunc g_ClearPassCaches = nullptr;
ShaderWarmupFunc g_ShaderWarmup = nullptr;
dynamic_array<int> g_FallbackShaders{kMemShader};
dynamic_array<int> g_RecheckShaders{kMemShader};

void ClearAllPassCaches()
{
    if (g_ClearPassCaches)
        g_ClearPassCaches();
}

void InitializeGlobalMaximumLOD()
{
    if (g_GlobalMaximumLODInitialized)
        return;
    g_GlobalMaximumLODInitialized = true;
    SetGlobalMaximumShaderLOD(std::numeric_limits<int>::max());
}

// How deep lookups of referenced shaders nest on this thread, and the most that is allowed.
thread_local int t_NestedShaderLookups = 0;
constexpr int kMaxNestedShaderLookups = 32;

class NestedLookupScope
{
public:
    NestedLookupScope() { ++t_NestedShaderLookups; }
    ~NestedLookupScope() { --t_NestedShaderLookups; }
    NestedLookupScope(const NestedLookupScope&) = delete;
    NestedLookupScope& operator=(const NestedLookupScope&) = delete;
};

Shader* ResolveShader(int instanceID)
{
    Object* object = ResolveNullable(instanceID);
    return object && object->GetClassID() == Shader::kClassID ? static_cast<Shader*>(object) : nullptr;
}

struct LookupData
{
    dynamic_array<PPtr<Shader>>* dependencies;
    bool baked;
};

ReferencedShader FindForBuilder(const char* name, void* userData)
{
    LookupData& data = *static_cast<LookupData*>(userData);
    ReferencedShader result;
    if (Shader* shader = FindReferencedShader(name, *data.dependencies, data.baked)) {
        result.found = true;
        result.parsed = shader->GetParsedShader();
    }
    return result;
}

ParsedShader* ErrorParsedShaderHook()
{
    return g_ErrorParsedShader;
}

// The shadow-caster pass: the first pass, in sub-shader order, whose light mode tag reads "SHADOWCASTER".
ShaderPass* FindShadowCasterPass(const ParsedShader& parsed, int& index)
{
    for (int s = 0; s < parsed.GetSubShaderCount(); ++s) {
        const SubShader& subShader = parsed.GetSubShader(s);
        const int pass = subShader.FindPassByLightMode(kLightModeShadowCaster);
        if (pass >= 0) {
            index = pass;
            return subShader.GetPass(pass);
        }
    }
    index = 0;
    return nullptr;
}

// A material's shader reference: the shader and the parsed form it draws with (the error one while a parse is
// pending).
bool ResolveMaterialShader(int instanceID, ResolvedMaterialShader& out)
{
    Shader* shader = PPtr<Shader>(instanceID).Resolve();
    if (!shader)
        return false;
    out.shader = shader;
    out.parsed = shader->GetParsedShader() ? shader->GetParsedShader() : g_ErrorParsedShader;
    out.instanceID = instanceID;
    return true;
}

void InstallFallbackHooks()
{
    ShaderFallbackHooks hooks;
    hooks.getErrorShader = &ErrorParsedShaderHook;
    hooks.queueRecheck = &Shader::QueueRecheck;
    hooks.queueFallback = &Shader::QueueFallback;
    SetShaderFallbackHooks(hooks);
}

} // namespace

Shader::Shader(int label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    if (!g_ErrorParsedShader)
        InitializeGlobalMaximumLOD();
    m_ParsedShader = g_ErrorParsedShader;
    if (mode != ObjectCreationMode::LoadingThread && m_ParsedShader)
        Refresh();
}

Shader::~Shader()
{
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
}

void Shader::RegisterClass()
{
    RegisterDerivedClass<Shader, TextAsset>("Shader", false);
    // Passes reach the shader asset's repair queues, and materials their shaders, through these; set once, at
    // start-up on the main thread.
    InstallFallbackHooks();
    SetMaterialShaderResolver(&ResolveMaterialShader);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Shader)

void Shader::AfterRead(const uint8_t* blob, size_t blobSize, uint32_t decompressedSize)
{
    m_CompiledData.clear_dealloc();
    if (blobSize != 0 && decompressedSize != 0)
        DecompressSubProgramBlob(blob, blobSize, decompressedSize, m_CompiledData);
    if (m_ParsedShader && m_ParsedShader == g_ErrorParsedShader) {
        m_ParsedShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_ParsePending = true;
    }
}

void Shader::DropParsedShader()
{
    if (m_ParsedShader && m_ParsedShader != g_ErrorParsedShader)
        delete m_ParsedShader;
    m_ParsedShader = nullptr;
}

void Shader::Parse()
{
    m_ParsePending = false;
    DropParsedShader();

    ShaderErrors errors;
    GfxDevice* device = GetGfxDevice();
    const std::string objectName = NamedObject::GetName();
    ShaderProgramSource source;
    source.instanceID = GetInstanceID();
    source.compiledData = m_CompiledData.data();
    source.compiledSize = m_CompiledData.size();
    LookupData lookup{&m_Dependencies, m_ShaderIsBaked};
    ShaderBuildContext context;
    context.device = device;
    context.shader = this;
    context.programSource = &source;
    context.lookup.find = &FindForBuilder;
    context.lookup.userData = &lookup;
    context.persistent = IsPersistent();

    std::unique_ptr<ParsedShader> parsed;
    std::unique_ptr<ParsedShaderForm> form;
    std::string declared;
    if (device) {
        // Program messages name the object, else the shader the text declares.
        source.name = objectName.empty() ? nullptr : objectName.c_str();
        if (!m_ShaderIsBaked)
            m_Dependencies.clear();
        parsed = ParseAndBuildShader(GetScriptText().data(), GetScriptText().size(), device->GetRenderer(), errors,
                                     context, form, &declared);
    }
    form.reset();

    m_CompiledData.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_ParsedName = declared.c_str();

    if (parsed && parsed->GetSubShaderCount() == 0) {
        PrintToLog("ERROR: Shader ");
        PrintToLog("%s - Has No SubShaders - Setting to default shader.\n", m_ParsedName.c_str());
        char message[256];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ParsedName.c_str());
        ReportMessage(message, 0, "", __LINE__, kReportError, GetInstanceID());
        parsed.reset();
        m_ParsedShader = g_ErrorParsedShader;
    } else if (!parsed) {
        PrintToLog("WARNING: Shader ");
        PrintToLog("Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        m_ParsedShader = g_ErrorParsedShader;
    } else {
        m_ParsedShader = parsed.release();
    }
}

void Shader::Refresh()
{
    if (m_ParsedShader) {
        m_ParsedShader->UpdateActiveSubShader();
        m_ShadowCasterPass = FindShadowCasterPass(*m_ParsedShader, m_ShadowCasterPassIndex);
    } else {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
}

void Shader::AwakeAfterLoad(int mode)
{
    TextAsset::AwakeAfterLoad(mode);
    if (m_ParsePending || !m_ParsedShader) {
        Parse();
        Refresh();
    }
}

bool Shader::SetScriptTextChecked(const EngineString& text, bool /*skipCheck*/)
{
    return SetScript(text.data(), text.size());
}

bool Shader::SetScript(const char* text, size_t length)
{
    ClearAllPassCaches();
    TextAsset::SetScriptTextChecked(EngineString(text, length), true);
    m_ParsePending = true;
    m_ShadowCasterPass = nullptr;
    Parse();
    Refresh();
    return m_ParsedShader != g_ErrorParsedShader;
}

void Shader::PrepareForDeletion()
{
    TextAsset::PrepareForDeletion();
    DropParsedShader();
    ClearAllPassCaches();
}

bool Shader::IsSupported() const
{
    return m_ParsedShader != g_ErrorParsedShader;
}

int Shader::GetMaximumLOD() const
{
    return m_ParsedShader ? m_ParsedShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_ParsedShader && m_ParsedShader->GetMaximumLOD() != lod)
        m_ParsedShader->SetMaximumLOD(lod);
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader ? m_ParsedShader->GetActiveSubShaderIndex() : 0;
}

int Shader::GetRenderQueue() const
{
    return m_ParsedShader ? m_ParsedShader->GetShaderRenderQueue() : 2000;
}

int Shader::GetDisableBatching() const
{
    return m_ParsedShader ? m_ParsedShader->GetDisableBatching() : 0;
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    const int kind = GetDisableBatching();
    return kind == 1 || (kind == 2 && lodFade != 0.0f);
}

int Shader::GetSubShaderWithTagValue(int tag, int value) const
{
    if (!m_ParsedShader)
        return -1;
    for (int i = 0; i < m_ParsedShader->GetSubShaderCount(); ++i)
        if (m_ParsedShader->GetSubShader(i).GetTag(tag) == value)
            return i;
    return -1;
}

ShaderPass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (!m_ParsedShader || subShaderIndex < 0 || subShaderIndex >= m_ParsedShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_ParsedShader->GetSubShader(subShaderIndex);
    if (!subShader.castsShadows)
        return nullptr;
    if (subShader.shadowCasterPass == -1) {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    passIndex = subShader.shadowCasterPass;
    return subShader.GetPass(subShader.shadowCasterPass);
}

ShaderPropertySheet* Shader::CreateDefaultPropertySheet(int label) const
{
    return m_ParsedShader ? m_ParsedShader->CopyDefaultProperties(label) : nullptr;
}

Shader* Shader::FindDependency(const char* name)
{
    const char* shaderName = m_ParsedShader ? m_ParsedShader->FindDependency(name) : nullptr;
    if (!shaderName || !*shaderName)
        return nullptr;
    // A dependency naming this shader is this shader, whether or not a name map lists it.
    if (m_ParsedName == shaderName)
        return this;
    return FindReferencedShader(shaderName, m_Dependencies, m_ShaderIsBaked);
}

bool Shader::GetCompiledSubProgram(uint32_t index, const uint8_t*& data, size_t& size) const
{
    return LookupCompiledSubProgram(m_CompiledData.data(), m_CompiledData.size(), index, data, size);
}

Shader* Shader::Find(const char* name)
{
    return FindShaderByName(name);
}

Shader* Shader::FindBuiltin(const char* name)
{
    return g_BuiltinShaderSource && name ? g_BuiltinShaderSource(name) : nullptr;
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == GetGlobalMaximumShaderLOD())
        return;
    SetGlobalMaximumShaderLOD(lod);
    ObjectPtrArray shaders;
    FindObjectsOfClass(kClassID, shaders, false);
    for (Object* object : shaders)
        if (ParsedShader* parsed = static_cast<Shader*>(object)->m_ParsedShader)
            parsed->UpdateActiveSubShader();
}

Shader* Shader::GetErrorShader()
{
    if (g_ErrorShader)
        return g_ErrorShader;
    g_ErrorShader = g_BuiltinShaderSource ? g_BuiltinShaderSource("Internal-ErrorShader.shader") : nullptr;
    if (g_ErrorShader)
        g_ErrorParsedShader = g_ErrorShader->m_ParsedShader;
    return g_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (!g_ClearShader && g_BuiltinShaderSource)
        g_ClearShader = g_BuiltinShaderSource("Internal-Clear.shader");
    return g_ClearShader;
}

ParsedShader* Shader::GetErrorParsedShader()
{
    return g_ErrorParsedShader;
}

void Shader::ReleaseErrorParsedShader()
{
    delete g_ErrorParsedShader;
    g_ErrorParsedShader = nullptr;
    if (g_ErrorShader)
        g_ErrorShader->m_ParsedShader = nullptr;
    g_ErrorShader = nullptr;
    g_GlobalMaximumLODInitialized = false;
}

void Shader::QueueFallback(Shader* shader)
{
    if (shader)
        g_FallbackShaders.push_back(shader->GetInstanceID());
}

void Shader::QueueRecheck(Shader* shader)
{
    if (shader)
        g_RecheckShaders.push_back(shader->GetInstanceID());
}

void Shader::ProcessFailedShaders()
{
    if (g_FallbackShaders.empty() && g_RecheckShaders.empty())
        return;
    for (const int instanceID : g_RecheckShaders) {
        Shader* shader = ResolveShader(instanceID);
        if (!shader || !shader->m_ParsedShader || shader->m_ParsedShader == g_ErrorParsedShader)
            continue;
        const bool hadShadowCaster = shader->m_ShadowCasterPass != nullptr;
        shader->m_ParsedShader->RemoveUnsupportedSubShaders();
        if (hadShadowCaster)
            shader->m_ShadowCasterPass = FindShadowCasterPass(*shader->m_ParsedShader, shader->m_ShadowCasterPassIndex);
        if (shader->m_ParsedShader->GetSubShaderCount() == 0)
            g_FallbackShaders.push_back(instanceID);
    }
    g_RecheckShaders.clear_dealloc();
    for (const int instanceID : g_FallbackShaders) {
        Shader* shader = ResolveShader(instanceID);
        if (!shader || shader->m_ParsedShader == g_ErrorParsedShader)
            continue;
        shader->DropParsedShader();
        shader->m_ParsedShader = g_ErrorParsedShader;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    g_FallbackShaders.clear_dealloc();
    ClearAllPassCaches();
}

void Shader::ReleaseFailedLists()
{
    g_FallbackShaders.clear_dealloc();
    g_RecheckShaders.clear_dealloc();
}

void SetClearPassCachesHook(ClearPassCachesFunc clear)
{
    g_ClearPassCaches = clear;
}

void SetShaderWarmupHook(ShaderWarmupFunc warmup)
{
    g_ShaderWarmup = warmup;
}

void Shader::WarmupAllShaders()
{
    if (g_ShaderWarmup)
        g_ShaderWarmup();
}

void SetBuiltinShaderSource(BuiltinShaderSource source)
{
    g_BuiltinShaderSource = source;
}

Shader* FindShaderByName(const char* name)
{
    const ScriptMapper* mapper = ScriptMapper::Get();
    return mapper ? mapper->FindShader(name) : nullptr;
}

Shader* FindReferencedShader(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked)
{
    // Finding a shader may load it (its awake parses it) or parse one still pending, and that parse looks up the
    // shaders it references in turn. Chains of fallbacks and dependencies come from game data, so the nesting is
    // capped: past the cap the reference is not used.
    if (t_NestedShaderLookups >= kMaxNestedShaderLookups) {
        PrintToLog("Shader '%s': shader references nest deeper than %d; '%s' is not used\n", GetShaderNameBeingLoaded(),
                   kMaxNestedShaderLookups, name);
        return nullptr;
    }
    const NestedLookupScope nesting;
    auto parsePending = [](Shader& shader) {
        if (!shader.m_ParsePending)
            return;
        shader.Parse();
        shader.Refresh();
    };
    Shader* result = nullptr;
    if (isBaked) {
        const char* current = LegacyShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies) {
            if (dependency.GetInstanceID() == 0)
                continue;
            Shader* shader = ResolveShader(dependency.GetInstanceID());
            if (!shader)
                continue;
            parsePending(*shader);
            if (shader->m_ParsedName == name || (current && shader->m_ParsedName == current)) {
                result = shader;
                break;
            }
        }
    } else {
        result = FindShaderByName(name);
    }
    if (!result)
        return nullptr;
    parsePending(*result);
    if (!isBaked) {
        bool listed = false;
        for (const PPtr<Shader>& dependency : dependencies)
            listed = listed || dependency.GetInstanceID() == result->GetInstanceID();
        if (!listed)
            dependencies.push_back(PPtr<Shader>(result->GetInstanceID()));
    }
    return result;
}
