#pragma once

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <algorithm>
#include <type_traits>
#include <vector>

class ParsedShader;
class Shader;
class ShaderPass;
class ReferenceRemapTransfer;

// Pass types are the light modes 0 to 11.
constexpr int kVariantPassTypeCount = 12;

// One (pass type, keyword set) of a shader; ordered by pass type, then the keyword words from the highest down.
struct VariantInfo
{
    KeywordMask keywords;
    int32_t passType = 0;

    bool operator<(const VariantInfo& other) const;
    bool operator==(const VariantInfo& other) const { return passType == other.passType && keywords == other.keywords; }
};

// Stored as the sorted, space-separated keyword names and the pass type.
struct StoredVariantInfo
{
    EngineString keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Align();
        transfer.Transfer(passType, "passType");
    }
};

struct StoredVariantSet
{
    std::vector<StoredVariantInfo> entries;
};
template <> struct SerializeTraits<StoredVariantSet>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(StoredVariantSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

struct StoredShaderInfo
{
    StoredVariantSet variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variants, "variants");
    }
};

struct StoredShaderEntry
{
    PPtr<Shader> first;
    StoredShaderInfo second;

    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StoredShaderMap
{
    std::vector<StoredShaderEntry> entries;
};
template <> struct SerializeTraits<StoredShaderMap>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(StoredShaderMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// The (shader, pass type, keyword set) combinations a game needs, warmed ahead of drawing so that the first draw
// of each creates no program (class 200).
class ShaderVariantCollection : public NamedObject
{
public:
    static constexpr int kClassID = 200;

    struct ShaderEntry
    {
        int32_t shaderID = 0;
        // Sorted without duplicates as added; a read keeps the stored order.
        std::vector<VariantInfo> variants;
    };

    ShaderVariantCollection(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass();

    // False for a null shader, a pass type outside 0..11 or (add) a variant already listed; add and remove clear
    // the warmed-up flag when they change the list. A shader whose last variant goes stays listed.
    bool AddVariant(const Shader* shader, int passType, const KeywordMask& keywords);
    bool RemoveVariant(const Shader* shader, int passType, const KeywordMask& keywords);
    bool ContainsVariant(const Shader* shader, int passType, const KeywordMask& keywords) const;
    void Clear();
    int GetShaderCount() const { return static_cast<int>(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    const std::vector<ShaderEntry>& GetShaders() const { return m_Shaders; }

    // Every listed variant whose shader is loaded and parsed and has a normal pass of the type, in order.
    using VariantFunction = void (*)(Shader& shader, int subShader, ShaderPass& pass, const KeywordMask& keywords,
                                     void* userData);
    void ForEachVariant(VariantFunction function, void* userData) const;
    // Draws each listed variant once; again only after the list changed.
    void WarmUp();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    ShaderEntry* FindEntry(int shaderID);
    const ShaderEntry* FindEntry(int shaderID) const;
    void StoreEntries(StoredShaderMap& stored) const;
    void LoadEntries(const StoredShaderMap& stored);

    // Ordered by shader instance ID (signed), one entry per shader.
    std::vector<ShaderEntry> m_Shaders;
    bool m_WarmedUp = false;
};

template <typename TransferFunction> void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    StoredShaderMap stored;
    if constexpr (!TransferFunction::kIsReading)
        StoreEntries(stored);
    transfer.Transfer(stored, "m_Shaders");
    // A read, or a remap that rewrote the shader references, takes the entries back.
    if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        LoadEntries(stored);
}

// Shader text of a managed string array: each trimmed of blanks and tabs, empty ones ignored.
KeywordMask KeywordMaskFromStrings(const std::vector<EngineString>& names);

// Warms every variant of every loaded shader; logs the count and time on a device that draws.
void WarmupAllShaders();

void RegisterShaderVariantCollectionClassCallbacks();
