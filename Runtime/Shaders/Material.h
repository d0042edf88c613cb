#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/SavedMaterialProperties.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class ParsedShader;
class Shader;
class ShaderPass;
struct DisplayList;
struct ShaderChannelMap;
struct ShaderPassContext;

// What a material's shader reference resolves to. The shader asset installs the resolver; until then (and in
// tests) whoever owns the parsed shaders does.
struct ResolvedMaterialShader
{
    Shader* shader = nullptr;
    ParsedShader* parsed = nullptr;
    int instanceID = 0;
};
// False when the ID names no shader (then the error shader stands in where the material needs one).
using MaterialShaderResolver = bool (*)(int instanceID, ResolvedMaterialShader& out);
void SetMaterialShaderResolver(MaterialShaderResolver resolver);

// The sheet, keyword mask and keys of a material, shared with the render nodes that draw with it.
class MaterialSharedState
{
public:
    enum Flags : uint32_t
    {
        kPassCacheStale = 1,
        kBuilt = 2,
        kKeysStale = 4,
    };

    // A block of label "Material", alignment 16, with a reference count of 1: empty, or a copy of source.
    static MaterialSharedState* Create(const MaterialSharedState* source);
    MaterialSharedState();
    MaterialSharedState(const MaterialSharedState& other);
    MaterialSharedState& operator=(const MaterialSharedState&) = delete;
    virtual ~MaterialSharedState() = default;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    ResolvedMaterialShader shader;
    ShaderPropertySheet sheet;
    KeywordMask keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKey = 0;
    uint32_t flags = 0;

private:
    std::atomic<int> m_RefCount{1};
};

// The recorded applications of one pass for up to four combined keyword sets, most recently used first.
struct MaterialPassCacheEntry
{
    static constexpr uint8_t kValid = 0x80;
    struct Slot
    {
        DisplayList* displayList = nullptr;
        const ShaderChannelMap* channels = nullptr;
        KeywordMask keywords;
    };

    MaterialPassCacheEntry() = default;
    MaterialPassCacheEntry(const MaterialPassCacheEntry&) = delete;
    MaterialPassCacheEntry& operator=(const MaterialPassCacheEntry&) = delete;
    ~MaterialPassCacheEntry() { Clear(); }

    Slot* Find(const KeywordMask& keywords);
    // Takes over the caller's reference to the list.
    void Insert(DisplayList* displayList, const ShaderChannelMap* channels, const KeywordMask& keywords);
    void Clear();

    Slot slots[4];
    uint8_t order[4] = {3, 2, 1, 0};
};

// A shader bound to saved property values, keywords, tag overrides and a render-queue override (class 21).
class Material : public NamedObject
{
public:
    static constexpr int kClassID = 21;

    Material(int label, ObjectCreationMode mode);
    ~Material() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    static Material* CreateMaterialObject(int awakeMode, int label);
    static Material* CreateMaterial(int shaderInstanceID, int hideFlags);
    static Material* CreateMaterialCopy(Material& source, int hideFlags);
    // A new shader made from the text, and a material drawing with it.
    static Material* CreateMaterialWithShaderText(const char* text, int hideFlags);
    static Material* GetInstantiatedMaterial(Material* source, Object* renderer);

    // State access.
    void MakeStateUnique();
    MaterialSharedState& GetWritableSharedState();
    // Builds the properties only when the state's built bit is clear; a shared state is not unshared here.
    void EnsurePropertiesBuilt();
    const ShaderPropertySheet& GetProperties();
    ShaderPropertySheet& UnshareProperties();
    void InvalidateProperties();
    void BuildProperties();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(FastPropertyName name);
    MaterialSharedState* AcquireSharedProperties();
    MaterialSharedState* GetState() const { return m_State; }
    void ResetWithShader(int shaderInstanceID);

    // Shader and queue.
    int GetShaderInstanceID() const { return m_Shader.instanceID; }
    // The resolved shader, else the error shader's parsed form (parsed may still be null).
    ResolvedMaterialShader GetShader() const;
    void SetShader(int shaderInstanceID);
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    int GetOwner() const { return m_Owner; }

    // Properties.
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const Vector4f& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& matrix);
    void SetBuffer(FastPropertyName name, int32_t handle);
    void SetTexture(FastPropertyName name, int textureInstanceID);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    // Component 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    Matrix4x4f GetMatrix(FastPropertyName name);
    float GetFloat(FastPropertyName name);
    Vector4f GetColor(FastPropertyName name);
    int GetTexture(FastPropertyName name) const;
    Vector4f GetTextureScaleAndOffset(FastPropertyName name);
    bool HasProperty(FastPropertyName name);

    // Keywords.
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name);
    void SetKeywordMask(const KeywordMask& mask);
    void SetShaderKeywords(const std::set<EngineString>& names);
    void GetShaderKeywords(std::vector<EngineString>& names);
    void UpdateKeywordString();
    void UpdateKeywordMaskFromString();
    const EngineString& GetShaderKeywordsText() const { return m_ShaderKeywords; }
    void SetShaderKeywordsText(const char* text) { m_ShaderKeywords = text; }

    // Tags.
    std::string GetTag(const char* tag, bool activeOnly, const char* defaultValue);
    void SetOverrideTag(const char* tag, const char* value);
    int GetOverrideTagValue(int tagID) const;

    void CopySettingsFromOther(Material& source);
    void CopyPropertiesFromMaterial(Material& source);
    uint32_t ComputeCRC();

    // Pass binding.
    int GetPassCount() const;
    const ShaderChannelMap* SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex, bool useCache);
    const ShaderChannelMap* ApplyPass(ShaderPass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                      bool useCache);
    void ClearPassCache();
    static void ClearAllPassCaches();
    // Whether the material is in the list of materials with cached passes.
    bool IsInPassCacheList() const { return m_CachedLink.next != nullptr; }
    static int GetPassCacheListSize();
    int GetPassCacheEntryCount() const { return static_cast<int>(m_PassKeys.size()); }

    OrbelPropertySheet m_SavedProperties;

    struct ListLink
    {
        ListLink* previous = nullptr;
        ListLink* next = nullptr;
        Material* owner = nullptr;
    };

    // The stored reference resolved without the error-shader fallback; false when it names no shader.
    bool ResolveShader(ResolvedMaterialShader& out) const;
    // A shaderless material kept for the rest of the run (renderers without a material draw with it).
    static Material* GetDefaultMaterial();
    // A material with the "Standard" shader (the error shader without one), kept for the rest of the run.
    static Material* GetDefaultStandardMaterial();

private:
    // The state, created when missing, without copy on write (for reading).
    MaterialSharedState& EnsureState();
    void ReleaseState();
    // Creates, builds, re-keys and clears the pass cache as the state's flags ask.
    void BringStateUpToDate();
    void LinkCached();
    void UnlinkCached();
    template <typename TransferFunction> void TransferTags(TransferFunction& transfer);

    ShaderReference m_Shader;
    dynamic_array<ShaderPass*> m_PassKeys{kMemDynamicArray};
    dynamic_array<MaterialPassCacheEntry*> m_PassEntries{kMemDynamicArray};
    ListLink m_CachedLink;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_Owner = 0;
    EngineString m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    MaterialSharedState* m_State = nullptr;
    std::map<int, int> m_TagOverrides;
};

// A "pair" of two padded texts: one stored tag override.
struct MaterialTagPair
{
    EngineString first;
    EngineString second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Align();
        transfer.Transfer(second, "second");
        transfer.Align();
    }
};
struct MaterialTagMap
{
    std::vector<MaterialTagPair> entries;
};
template <> struct SerializeTraits<MaterialTagMap>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(MaterialTagMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// Completes the saved properties before the binary writer stores them (they may lack the shader's).
void CompleteSavedPropertiesForWriting(Material& material);

template <typename TransferFunction> void Material::TransferTags(TransferFunction& transfer)
{
    MaterialTagMap stored;
    if constexpr (!TransferFunction::kIsReading)
        for (const auto& [tag, value] : m_TagOverrides)
            stored.entries.push_back({ShaderTag::GetName(tag), ShaderTag::GetName(value)});
    transfer.Transfer(stored, "stringTagMap");
    if constexpr (TransferFunction::kIsReading) {
        m_TagOverrides.clear();
        for (const MaterialTagPair& pair : stored.entries)
            m_TagOverrides[ShaderTag::GetOrCreateID(pair.first.c_str())] =
                ShaderTag::GetOrCreateID(pair.second.c_str());
    }
}

template <typename TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamWriter>)
        CompleteSavedPropertiesForWriting(*this);
    transfer.SetVersion(6);
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    TransferTags(transfer);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

// Records the class in the class callback table; engine initialisation calls it before RegisterAllClasses.
void RegisterMaterialClassCallbacks();
