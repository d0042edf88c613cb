#include "Runtime/Shaders/Material.h"

#include "Runtime/Shaders/TexturePropertyInfo.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstring>

namespace {
MaterialShaderResolver g_ShaderResolver = nullptr;
Material::ListLink* g_CachedPassMaterials = nullptr;
Material* g_DefaultMaterial = nullptr;
Material* g_DefaultStandardMaterial = nullptr;

ParsedShader* GetErrorParsedShader()
{
    const ShaderFallbackHooks& hooks = GetShaderFallbackHooks();
    return hooks.getErrorShader ? hooks.getErrorShader() : nullptr;
}

const ShaderPropertySheet* GetGlobalProperties()
{
    ShaderPassContext* context = GetShaderPassContext();
    return context ? &context->globalProperties : nullptr;
}

bool HasShadowCaster(const ParsedShader& parsed, ShaderPass*& pass)
{
    int subShader = -1;
    pass = parsed.FindPassByType(kLightModeShadowCaster, subShader);
    return pass != nullptr;
}

// A setter changes a saved value only where the saved map already has the name.
template <typename Map, typename Fn> void UpdateSavedEntry(Map& map, FastPropertyName name, Fn&& update)
{
    auto saved = map.find(name);
    if (saved != map.end())
        update(saved->second);
}

// The shader an instance ID names; false when it names none.
bool ResolveShaderID(int instanceID, ResolvedMaterialShader& out)
{
    out = ResolvedMaterialShader();
    if (instanceID == 0 || !g_ShaderResolver)
        return false;
    return g_ShaderResolver(instanceID, out);
}

// Restores the caller's keywords on every way out of a pass application.
struct KeywordRestore
{
    ShaderPassContext& context;
    KeywordMask saved;
    ~KeywordRestore() { context.globalKeywords = saved; }
};
} // namespace

void SetMaterialShaderResolver(MaterialShaderResolver resolver)
{
    g_ShaderResolver = resolver;
}

// --- Shared state -------------------------------------------------------------------------------------------

MaterialSharedState::MaterialSharedState() : sheet(kMemMaterial)
{
}

MaterialSharedState::MaterialSharedState(const MaterialSharedState& other)
    : shader(other.shader), sheet(kMemMaterial, other.sheet), keywords(other.keywords),
      shadowCasterHash(other.shadowCasterHash), stateKey(other.stateKey), flags(other.flags)
{
}

MaterialSharedState* MaterialSharedState::Create(const MaterialSharedState* source)
{
    void* block = AllocateWithLabel(sizeof(MaterialSharedState), kMemMaterial, 16, "", __LINE__);
    if (!block)
        return nullptr;
    return source ? new (block) MaterialSharedState(*source) : new (block) MaterialSharedState();
}

void MaterialSharedState::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~MaterialSharedState();
    FreeWithLabel(this, kMemMaterial);
}

// --- Pass cache entries -------------------------------------------------------------------------------------

MaterialPassCacheEntry::Slot* MaterialPassCacheEntry::Find(const KeywordMask& keywords)
{
    for (int position = 0; position < 4; ++position) {
        const uint8_t byte = order[position];
        if ((byte & kValid) == 0)
            return nullptr;
        Slot& slot = slots[byte & 0x7F];
        if (slot.keywords == keywords) {
            for (int p = position; p > 0; --p)
                order[p] = order[p - 1];
            order[0] = byte;
            return &slot;
        }
    }
    return nullptr;
}

void MaterialPassCacheEntry::Insert(DisplayList* displayList, const ShaderChannelMap* channels,
                                    const KeywordMask& keywords)
{
    const uint8_t index = order[3] & 0x7F;
    Slot& slot = slots[index];
    if (slot.displayList)
        slot.displayList->Release();
    slot.displayList = displayList;
    slot.channels = channels;
    slot.keywords = keywords;
    order[3] = order[2];
    order[2] = order[1];
    order[1] = order[0];
    order[0] = static_cast<uint8_t>(index | kValid);
}

void MaterialPassCacheEntry::Clear()
{
    for (Slot& slot : slots) {
        if (slot.displayList)
            slot.displayList->Release();
        slot.displayList = nullptr;
        slot.channels = nullptr;
    }
    const uint8_t fresh[4] = {3, 2, 1, 0};
    std::memcpy(order, fresh, sizeof(order));
}

// --- Class ----------------------------------------------------------------------------------------------------

Material::Material(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_CachedLink.owner = this;
}

Material::~Material()
{
    ReleaseState();
    UnlinkCached();
    for (MaterialPassCacheEntry* entry : m_PassEntries)
        delete entry;
}

void Material::RegisterClass()
{
    RegisterDerivedClass<Material, NamedObject>("Material", false);
}

void Material::InitializeClass()
{
    if (g_CachedPassMaterials)
        return;
    g_CachedPassMaterials = new Material::ListLink();
    g_CachedPassMaterials->previous = g_CachedPassMaterials->next = g_CachedPassMaterials;
    // Cached passes point into parsed shaders; a shader that reparses or goes away clears them all.
    SetClearPassCachesHook(&Material::ClearAllPassCaches);
}

void Material::CleanupClass()
{
    g_DefaultMaterial = nullptr;
    g_DefaultStandardMaterial = nullptr;
    SetClearPassCachesHook(nullptr);
    if (!g_CachedPassMaterials)
        return;
    // Members keep no pointer into a freed head.
    while (g_CachedPassMaterials->next != g_CachedPassMaterials)
        g_CachedPassMaterials->next->owner->UnlinkCached();
    delete g_CachedPassMaterials;
    g_CachedPassMaterials = nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Material)

void RegisterMaterialClassCallbacks()
{
    RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, &Material::InitializeClass, nullptr,
                           &Material::CleanupClass);
}

Material* Material::CreateMaterialObject(int awakeMode, int label)
{
    Material* material = static_cast<Material*>(ProduceInstance<Material>(label, ObjectCreationMode::Default));
    Object::IssueInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(awakeMode);
    return material;
}

Material* Material::CreateMaterial(int shaderInstanceID, int hideFlags)
{
    Material* material = CreateMaterialObject(4, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->m_Shader.instanceID = shaderInstanceID;
    ResolvedMaterialShader resolved;
    material->ResolveShader(resolved);
    if (resolved.shader)
        material->SetName(resolved.shader->GetName());
    material->GetWritableSharedState().shader = resolved;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(Material& source, int hideFlags)
{
    // The copy starts from the source's built properties.
    source.EnsurePropertiesBuilt();
    Material* material = CreateMaterialObject(4, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    ResolvedMaterialShader resolved;
    material->ResolveShader(resolved);
    material->GetWritableSharedState().shader = resolved;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

Material* Material::GetDefaultMaterial()
{
    if (!g_DefaultMaterial) {
        g_DefaultMaterial = CreateMaterialObject(4, kMemBaseObject);
        g_DefaultMaterial->SetHideFlags(61);
    }
    return g_DefaultMaterial;
}

Material* Material::GetDefaultStandardMaterial()
{
    if (!g_DefaultStandardMaterial) {
        ScriptMapper* mapper = ScriptMapper::Get();
        Shader* shader = mapper ? mapper->FindShader("Standard") : nullptr;
        if (!shader)
            shader = Shader::GetErrorShader();
        g_DefaultStandardMaterial = CreateMaterial(shader ? shader->GetInstanceID() : 0, 61);
    }
    return g_DefaultStandardMaterial;
}

Material* Material::CreateMaterialWithShaderText(const char* text, int hideFlags)
{
    Shader* shader = static_cast<Shader*>(ProduceInstance<Shader>(kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(shader);
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    shader->SetScript(text, std::strlen(text));
    shader->AwakeAfterLoad(4);
    return CreateMaterial(shader->GetInstanceID(), hideFlags);
}

Material* Material::GetInstantiatedMaterial(Material* source, Object* renderer)
{
    if (!source)
        source = GetDefaultStandardMaterial();
    const int owner = renderer ? renderer->GetInstanceID() : 0;
    if (source->m_Owner == owner)
        return source;
    source->EnsurePropertiesBuilt();
    Material* instance = CreateMaterialObject(4, kMemBaseObject);
    instance->SetName((std::string(source->GetName()) + " (Instance)").c_str());
    instance->m_Shader = source->m_Shader;
    instance->m_Owner = owner;
    instance->ReleaseState();
    if (source->m_State)
        instance->m_State = MaterialSharedState::Create(source->m_State);
    instance->CopySettingsFromOther(*source);
    instance->m_SavedProperties = source->m_SavedProperties;
    return instance;
}

void Material::PrepareForDeletion()
{
    if (m_State)
        m_State->flags &= ~MaterialSharedState::kBuilt;
    ReleaseState();
    UnlinkCached();
}

void Material::ReleaseState()
{
    ClearPassCache();
    if (m_State)
        m_State->Release();
    m_State = nullptr;
}

void Material::AwakeAfterLoad(int /*mode*/)
{
    UpdateKeywordMaskFromString();
    InvalidateProperties();
    BuildProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    ResolvedMaterialShader resolved;
    ResetWithShader(ResolveShader(resolved) ? m_Shader.instanceID : 0);
}

void Material::ResetWithShader(int shaderInstanceID)
{
    m_CustomRenderQueue = -1;
    InvalidateProperties();
    m_SavedProperties.Clear();
    ResolvedMaterialShader resolved;
    ResolveShaderID(shaderInstanceID, resolved);
    GetWritableSharedState().shader = resolved;
    if (shaderInstanceID != 0 || GetErrorParsedShader()) {
        UpdateKeywordMaskFromString();
        BuildProperties();
    }
}

int64_t Material::GetRuntimeMemorySize() const
{
    if (m_State && (m_State->flags & MaterialSharedState::kBuilt))
        return static_cast<int64_t>(m_State->sheet.GetFlattenedSize()) + 100;
    return 0;
}

// --- State ----------------------------------------------------------------------------------------------------

bool Material::ResolveShader(ResolvedMaterialShader& out) const
{
    return ResolveShaderID(m_Shader.instanceID, out);
}

ResolvedMaterialShader Material::GetShader() const
{
    ResolvedMaterialShader resolved;
    if (!ResolveShader(resolved))
        resolved.parsed = GetErrorParsedShader();
    return resolved;
}

void Material::MakeStateUnique()
{
    if (!m_State || m_State->GetRefCount() == 1)
        return;
    MaterialSharedState* copy = MaterialSharedState::Create(m_State);
    if (!copy)
        return;
    m_State->Release();
    m_State = copy;
}

MaterialSharedState& Material::EnsureState()
{
    if (!m_State)
        m_State = MaterialSharedState::Create(nullptr);
    return *m_State;
}

MaterialSharedState& Material::GetWritableSharedState()
{
    MakeStateUnique();
    return EnsureState();
}

void Material::EnsurePropertiesBuilt()
{
    if ((EnsureState().flags & MaterialSharedState::kBuilt) == 0)
        BuildProperties();
}

const ShaderPropertySheet& Material::GetProperties()
{
    EnsurePropertiesBuilt();
    return m_State->sheet;
}

ShaderPropertySheet& Material::UnshareProperties()
{
    EnsurePropertiesBuilt();
    MaterialSharedState& state = GetWritableSharedState();
    state.flags |= MaterialSharedState::kPassCacheStale;
    return state.sheet;
}

void Material::InvalidateProperties()
{
    MaterialSharedState& state = GetWritableSharedState();
    state.sheet.Clear(false);
    state.flags = (state.flags & ~MaterialSharedState::kBuilt) | MaterialSharedState::kPassCacheStale;
}

void Material::BuildProperties()
{
    ResolvedMaterialShader shader = GetShader();
    if (!shader.parsed)
        return;
    MaterialSharedState& state = GetWritableSharedState();
    const ShaderPropertySheet& defaults = shader.parsed->GetDefaultProperties();
    state.sheet.CopyFrom(defaults);
    m_SavedProperties.AddNewShaderProperties(defaults);
    m_SavedProperties.AssignDefinedPropertiesTo(state.sheet);
    state.flags |= MaterialSharedState::kBuilt;
    state.shader = shader;
    UpdateHashes();
}

void Material::UpdateHashes()
{
    MaterialSharedState& state = GetWritableSharedState();
    state.flags &= ~MaterialSharedState::kKeysStale;
    state.shadowCasterHash = 0;
    state.stateKey = 0;
    ResolvedMaterialShader shader;
    if (!ResolveShader(shader) || !shader.parsed || (state.flags & MaterialSharedState::kBuilt) == 0)
        return;
    const ShaderPropertySheet* global = GetGlobalProperties();
    ShaderPass* caster = nullptr;
    if (HasShadowCaster(*shader.parsed, caster))
        state.shadowCasterHash = caster->ComputeShadowCasterHash(state.keywords, &state.sheet, global, shader.shader);
    state.stateKey =
        static_cast<uint32_t>(ParsedShader::ComputeStateKey(shader.parsed->GetStateProperties(), &state.sheet, global));
    if (GfxDevice* device = GetGfxDevice())
        shader.parsed->CreateStateObjectsForKey(*device, static_cast<int>(state.stateKey), &state.sheet, global);
}

void Material::UpdateHashesOnPropertyChange(FastPropertyName name)
{
    ResolvedMaterialShader shader;
    if (!ResolveShader(shader) || !shader.parsed || !m_State || (m_State->flags & MaterialSharedState::kBuilt) == 0)
        return;
    MaterialSharedState& state = GetWritableSharedState();
    state.shader = shader;
    ShaderPass* caster = nullptr;
    bool relevant = HasShadowCaster(*shader.parsed, caster) &&
                    std::binary_search(caster->usedProperties.begin(), caster->usedProperties.end(), name.GetIndex());
    const dynamic_array<int>& stateNames = shader.parsed->GetStateProperties();
    relevant |= std::find(stateNames.begin(), stateNames.end(), name.GetIndex()) != stateNames.end();
    if (relevant)
        state.flags |= MaterialSharedState::kKeysStale;
}

void Material::BringStateUpToDate()
{
    EnsurePropertiesBuilt();
    if (m_State->flags & MaterialSharedState::kKeysStale)
        UpdateHashes();
    if (m_State->flags & MaterialSharedState::kPassCacheStale)
        ClearPassCache();
}

MaterialSharedState* Material::AcquireSharedProperties()
{
    BringStateUpToDate();
    m_State->AddRef();
    return m_State;
}

// --- Shader and queue -----------------------------------------------------------------------------------------

void Material::SetShader(int shaderInstanceID)
{
    m_Shader.instanceID = shaderInstanceID;
    BuildProperties();
    m_CustomRenderQueue = -1;
    ClearPassCache();
}

int Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    ResolvedMaterialShader shader = GetShader();
    return shader.parsed ? shader.parsed->GetShaderRenderQueue() : 2000;
}

// --- Properties -----------------------------------------------------------------------------------------------

void Material::SetFloat(FastPropertyName name, float value)
{
    UpdateSavedEntry(m_SavedProperties.m_Floats, name, [&](float& saved) { saved = value; });
    UnshareProperties().SetFloat(name, value, false);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(FastPropertyName name, const Vector4f& color)
{
    UpdateSavedEntry(m_SavedProperties.m_Colors, name, [&](ColorRGBAf& saved) { saved = ColorRGBAf(color); });
    UnshareProperties().SetVector(name, color, false);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    UpdateSavedEntry(m_SavedProperties.m_Colors, name, [&](ColorRGBAf& saved) {
        float* parts[4] = {&saved.r, &saved.g, &saved.b, &saved.a};
        *parts[component] = value;
    });
    UnshareProperties().SetVectorComponent(name, component, value, Vector4f(0, 0, 0, 0), false);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    UnshareProperties().SetMatrix(name, matrix);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetBuffer(FastPropertyName name, int32_t handle)
{
    UnshareProperties().SetComputeBuffer(name, handle);
}

void Material::SetTexture(FastPropertyName name, int textureInstanceID)
{
    UpdateSavedEntry(m_SavedProperties.m_TexEnvs, name,
                     [&](OrbelTexEnv& saved) { saved.m_Texture.instanceID = textureInstanceID; });
    ResolvedMaterialShader shader;
    if (ResolveShader(shader) && shader.parsed) {
        ShaderTextureInfo info;
        const bool found = GetShaderTextureInfo(textureInstanceID, info);
        UnshareProperties().SetTexture(name, found ? &info : nullptr);
    }
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    UpdateSavedEntry(m_SavedProperties.m_TexEnvs, name, [&](OrbelTexEnv& saved) {
        saved.m_Scale = scale;
        saved.m_Offset = offset;
    });
    UnshareProperties().SetTextureScaleAndOffset(name, scale, offset);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    UpdateSavedEntry(m_SavedProperties.m_TexEnvs, name, [&](OrbelTexEnv& saved) {
        float* parts[4] = {&saved.m_Scale.x, &saved.m_Scale.y, &saved.m_Offset.x, &saved.m_Offset.y};
        *parts[component] = value;
    });
    UnshareProperties().SetTextureScaleOffsetComponent(name, component, value);
    UpdateHashesOnPropertyChange(name);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropMatrix);
    if (index < 0 || sheet.GetOffsetAt(index) < 0) {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
    return sheet.GetMatrixAt(index);
}

float Material::GetFloat(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropFloat);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

Vector4f Material::GetColor(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropVector);
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0, 0, 0, 0);
}

int Material::GetTexture(FastPropertyName name) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.instanceID : 0;
}

Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropTexture);
    if (index >= 0 && sheet.GetOffsetAt(index) >= 0) {
        Vector4f st(1, 1, 0, 0);
        ReadTextureScaleOffset(sheet, index, st);
        return st;
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(saved->second.m_Scale.x, saved->second.m_Scale.y, saved->second.m_Offset.x,
                        saved->second.m_Offset.y);
    return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

// --- Keywords -------------------------------------------------------------------------------------------------

void Material::EnableKeyword(const char* name)
{
    KeywordMask mask = GetWritableSharedState().keywords;
    mask.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(name)));
    SetKeywordMask(mask);
}

void Material::DisableKeyword(const char* name)
{
    KeywordMask mask = GetWritableSharedState().keywords;
    mask.reset(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(name)));
    SetKeywordMask(mask);
}

bool Material::IsKeywordEnabled(const char* name)
{
    const int index = ShaderKeywordMap::GetOrCreate(name);
    return EnsureState().keywords.test(static_cast<size_t>(index));
}

void Material::SetKeywordMask(const KeywordMask& mask)
{
    MaterialSharedState& state = GetWritableSharedState();
    if (state.keywords == mask)
        return;
    state.keywords = mask;
    UpdateKeywordString();
}

void Material::SetShaderKeywords(const std::set<EngineString>& names)
{
    EngineString text;
    KeywordSetToString(names, text);
    KeywordMask mask;
    ParseKeywordString(text.c_str(), mask);
    SetKeywordMask(mask);
}

void Material::GetShaderKeywords(std::vector<EngineString>& names)
{
    KeywordMaskToNames(EnsureState().keywords, names);
}

void Material::UpdateKeywordString()
{
    MaterialSharedState& state = GetWritableSharedState();
    KeywordMaskToString(state.keywords, m_ShaderKeywords);
    state.flags |= MaterialSharedState::kKeysStale;
}

void Material::UpdateKeywordMaskFromString()
{
    ParseKeywordString(m_ShaderKeywords.c_str(), GetWritableSharedState().keywords);
}

// --- Tags -----------------------------------------------------------------------------------------------------

std::string Material::GetTag(const char* tag, bool activeOnly, const char* defaultValue)
{
    const int tagID = ShaderTag::GetOrCreateID(tag);
    auto found = m_TagOverrides.find(tagID);
    if (found != m_TagOverrides.end() && found->second >= 0)
        return ShaderTag::GetName(found->second);
    ResolvedMaterialShader shader;
    if (ResolveShader(shader) && shader.parsed) {
        const int value = shader.parsed->GetTag(tagID, activeOnly);
        if (value >= 0)
            return ShaderTag::GetName(value);
    }
    return defaultValue;
}

void Material::SetOverrideTag(const char* tag, const char* value)
{
    const int tagID = ShaderTag::GetOrCreateID(tag);
    if (value && value[0])
        m_TagOverrides[tagID] = ShaderTag::GetOrCreateID(value);
    else
        m_TagOverrides.erase(tagID);
}

int Material::GetOverrideTagValue(int tagID) const
{
    auto found = m_TagOverrides.find(tagID);
    return found != m_TagOverrides.end() ? found->second : -1;
}

// --- Copies ---------------------------------------------------------------------------------------------------

void Material::CopySettingsFromOther(Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_TagOverrides = source.m_TagOverrides;
    m_LightmapFlags = source.m_LightmapFlags;
    const KeywordMask keywords = source.EnsureState().keywords;
    GetWritableSharedState().keywords = keywords;
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    m_SavedProperties = source.m_SavedProperties;
    const ShaderPropertySheet& sheet = source.GetProperties();
    MaterialSharedState& state = GetWritableSharedState();
    state.sheet.CopyFrom(sheet);
    state.flags |= MaterialSharedState::kPassCacheStale | MaterialSharedState::kBuilt;
    CopySettingsFromOther(source);
    GetWritableSharedState().flags |= MaterialSharedState::kKeysStale;
}

uint32_t Material::ComputeCRC()
{
    uint32_t crc = CRC32Begin();
    auto add = [&crc](const void* bytes, size_t size) { crc = CRC32Update(crc, bytes, size); };
    add(&m_Shader.instanceID, sizeof(m_Shader.instanceID));
    // Reading: a state shared with render nodes is not copied for this.
    const KeywordMask keywords = EnsureState().keywords;
    for (int word = 0; word < 4; ++word) {
        const uint32_t value = keywords.GetWord(word);
        add(&value, sizeof(value));
    }
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs) {
        const int index = name.GetIndex();
        add(&index, sizeof(index));
        add(&env.m_Scale, sizeof(env.m_Scale));
        add(&env.m_Offset, sizeof(env.m_Offset));
        add(&env.m_Texture.instanceID, sizeof(env.m_Texture.instanceID));
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats) {
        const int index = name.GetIndex();
        add(&index, sizeof(index));
        add(&value, sizeof(value));
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors) {
        const int index = name.GetIndex();
        add(&index, sizeof(index));
        add(&color, sizeof(color));
    }
    return CRC32End(crc);
}

void CompleteSavedPropertiesForWriting(Material& material)
{
    MaterialSharedState* state = material.GetState();
    if (state && (state->flags & MaterialSharedState::kBuilt))
        return;
    ResolvedMaterialShader shader;
    if (material.ResolveShader(shader) && shader.parsed)
        material.m_SavedProperties.AddNewShaderProperties(shader.parsed->GetDefaultProperties());
}

// --- Pass binding ---------------------------------------------------------------------------------------------

int Material::GetPassCount() const
{
    ResolvedMaterialShader shader = GetShader();
    if (!shader.parsed || shader.parsed->GetSubShaderCount() == 0)
        return 0;
    return shader.parsed->GetActiveSubShader().GetPassCount();
}

const ShaderChannelMap* Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex, bool useCache)
{
    ResolvedMaterialShader shader = GetShader();
    // Indices come from scripts and render loops: an index outside the shader binds nothing.
    if (!shader.parsed || subShaderIndex < 0 || subShaderIndex >= shader.parsed->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = shader.parsed->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return nullptr;
    ShaderPass* pass = subShader.GetPass(passIndex);
    return ApplyPass(*pass, context, shader.shader, passIndex, useCache);
}

const ShaderChannelMap* Material::ApplyPass(ShaderPass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                            bool useCache)
{
    KeywordRestore restore{context, context.globalKeywords};
    BringStateUpToDate();
    context.globalKeywords |= m_State->keywords;
    GfxDevice* device = GetGfxDevice();
    if (device)
        device->CountSetPassCall();

    MaterialPassCacheEntry* entry = nullptr;
    bool recording = false;
    if (useCache && device) {
        auto key = std::find(m_PassKeys.begin(), m_PassKeys.end(), &pass);
        if (key != m_PassKeys.end()) {
            entry = m_PassEntries[static_cast<size_t>(key - m_PassKeys.begin())];
        } else {
            m_PassKeys.push_back(&pass);
            entry = new MaterialPassCacheEntry();
            m_PassEntries.push_back(entry);
        }
        if (MaterialPassCacheEntry::Slot* slot = entry->Find(context.globalKeywords)) {
            slot->displayList->Call(&context.globalProperties);
            return slot->channels;
        }
        if (pass.kind != ShaderPass::kGrabPass && !pass.stateReadsUndeclaredProperties)
            recording = device->BeginDisplayListRecording();
    }

    MaterialSharedState* state = m_State;
    const ShaderChannelMap* channels =
        pass.Apply(static_cast<int>(state->stateKey), state->sheet, context, shader, passIndex);

    if (recording) {
        DisplayList* list = nullptr;
        if (device->EndDisplayListRecording(&list, false) && list) {
            entry->Insert(list, channels, context.globalKeywords);
            LinkCached();
        }
    }
    return channels;
}

void Material::ClearPassCache()
{
    for (MaterialPassCacheEntry* entry : m_PassEntries)
        entry->Clear();
    if (m_State)
        GetWritableSharedState().flags &= ~MaterialSharedState::kPassCacheStale;
}

void Material::LinkCached()
{
    if (m_CachedLink.next || !g_CachedPassMaterials)
        return;
    m_CachedLink.previous = g_CachedPassMaterials;
    m_CachedLink.next = g_CachedPassMaterials->next;
    g_CachedPassMaterials->next->previous = &m_CachedLink;
    g_CachedPassMaterials->next = &m_CachedLink;
}

void Material::UnlinkCached()
{
    if (!m_CachedLink.next)
        return;
    m_CachedLink.previous->next = m_CachedLink.next;
    m_CachedLink.next->previous = m_CachedLink.previous;
    m_CachedLink.previous = m_CachedLink.next = nullptr;
}

void Material::ClearAllPassCaches()
{
    if (!g_CachedPassMaterials)
        return;
    while (g_CachedPassMaterials->next != g_CachedPassMaterials) {
        Material* material = g_CachedPassMaterials->next->owner;
        material->ClearPassCache();
        material->UnlinkCached();
    }
}

int Material::GetPassCacheListSize()
{
    int count = 0;
    if (g_CachedPassMaterials)
        for (ListLink* link = g_CachedPassMaterials->next; link != g_CachedPassMaterials; link = link->next)
            ++count;
    return count;
}
