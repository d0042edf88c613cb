#include "Runtime/ShaderVariants/ShaderVariantCollection.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/ShaderVariants/ShaderWarmup.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

namespace {
bool IsValidPassType(int passType)
{
    return passType >= 0 && passType < kVariantPassTypeCount;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    for (int word = 3; word >= 0; --word)
        if (keywords.GetWord(word) != other.keywords.GetWord(word))
            return keywords.GetWord(word) < other.keywords.GetWord(word);
    return false;
}

KeywordMask KeywordMaskFromStrings(const std::vector<EngineString>& names)
{
    KeywordMask mask;
    for (const EngineString& name : names) {
        size_t begin = 0;
        size_t end = name.size();
        while (begin < end && IsBlank(name[begin]))
            ++begin;
        while (end > begin && IsBlank(name[end - 1]))
            --end;
        if (begin == end)
            continue;
        const EngineString trimmed = name.substr(begin, end - begin);
        mask.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(trimmed.c_str())));
    }
    return mask;
}

ShaderVariantCollection::ShaderVariantCollection(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

void ShaderVariantCollection::RegisterClass()
{
    RegisterDerivedClass<ShaderVariantCollection, NamedObject>("ShaderVariantCollection", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ShaderVariantCollection)

ShaderVariantCollection::ShaderEntry* ShaderVariantCollection::FindEntry(int shaderID)
{
    auto found = std::lower_bound(m_Shaders.begin(), m_Shaders.end(), shaderID,
                                  [](const ShaderEntry& entry, int id) { return entry.shaderID < id; });
    return found != m_Shaders.end() && found->shaderID == shaderID ? &*found : nullptr;
}

const ShaderVariantCollection::ShaderEntry* ShaderVariantCollection::FindEntry(int shaderID) const
{
    return const_cast<ShaderVariantCollection*>(this)->FindEntry(shaderID);
}

bool ShaderVariantCollection::AddVariant(const Shader* shader, int passType, const KeywordMask& keywords)
{
    if (!shader || !IsValidPassType(passType))
        return false;
    const int shaderID = shader->GetInstanceID();
    auto place = std::lower_bound(m_Shaders.begin(), m_Shaders.end(), shaderID,
                                  [](const ShaderEntry& entry, int id) { return entry.shaderID < id; });
    if (place == m_Shaders.end() || place->shaderID != shaderID)
        place = m_Shaders.insert(place, ShaderEntry{shaderID, {}});
    const VariantInfo variant{keywords, passType};
    std::vector<VariantInfo>& variants = place->variants;
    auto at = std::lower_bound(variants.begin(), variants.end(), variant);
    if (at != variants.end() && *at == variant)
        return false;
    variants.insert(at, variant);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(const Shader* shader, int passType, const KeywordMask& keywords)
{
    if (!shader || !IsValidPassType(passType))
        return false;
    ShaderEntry* entry = FindEntry(shader->GetInstanceID());
    if (!entry)
        return false;
    const VariantInfo variant{keywords, passType};
    auto found = std::find(entry->variants.begin(), entry->variants.end(), variant);
    if (found == entry->variants.end())
        return false;
    entry->variants.erase(found);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(const Shader* shader, int passType, const KeywordMask& keywords) const
{
    if (!shader || !IsValidPassType(passType))
        return false;
    const ShaderEntry* entry = FindEntry(shader->GetInstanceID());
    const VariantInfo variant{keywords, passType};
    return entry && std::find(entry->variants.begin(), entry->variants.end(), variant) != entry->variants.end();
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    for (const ShaderEntry& entry : m_Shaders)
        count += entry.variants.size();
    return static_cast<int>(count);
}

void ShaderVariantCollection::StoreEntries(StoredShaderMap& stored) const
{
    stored.entries.reserve(m_Shaders.size());
    for (const ShaderEntry& entry : m_Shaders) {
        StoredShaderEntry out;
        out.first = PPtr<Shader>(entry.shaderID);
        for (const VariantInfo& variant : entry.variants) {
            StoredVariantInfo info;
            KeywordMaskToString(variant.keywords, info.keywords);
            info.passType = variant.passType;
            out.second.variants.entries.push_back(std::move(info));
        }
        stored.entries.push_back(std::move(out));
    }
}

// Stored data is outside input: pass types outside the light modes are dropped, and a second entry of a shader
// is dropped as the map would.
void ShaderVariantCollection::LoadEntries(const StoredShaderMap& stored)
{
    m_Shaders.clear();
    for (const StoredShaderEntry& in : stored.entries) {
        const int shaderID = in.first.GetInstanceID();
        auto place = std::lower_bound(m_Shaders.begin(), m_Shaders.end(), shaderID,
                                      [](const ShaderEntry& entry, int id) { return entry.shaderID < id; });
        if (place != m_Shaders.end() && place->shaderID == shaderID)
            continue;
        ShaderEntry entry{shaderID, {}};
        for (const StoredVariantInfo& info : in.second.variants.entries) {
            if (!IsValidPassType(info.passType))
                continue;
            VariantInfo variant;
            variant.passType = info.passType;
            ParseKeywordString(info.keywords.c_str(), variant.keywords);
            entry.variants.push_back(variant);
        }
        m_Shaders.insert(place, std::move(entry));
    }
}

void ShaderVariantCollection::ForEachVariant(VariantFunction function, void* userData) const
{
    for (const ShaderEntry& entry : m_Shaders) {
        Shader* shader = PPtr<Shader>(entry.shaderID).Resolve();
        ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
        if (!parsed)
            continue;
        for (const VariantInfo& variant : entry.variants) {
            int subShader = 0;
            ShaderPass* pass = parsed->FindPassByType(variant.passType, subShader);
            if (pass && pass->kind == ShaderPass::kNormal)
                function(*shader, subShader, *pass, variant.keywords, userData);
        }
    }
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    WarmupScope scope;
    if (!scope.CanDraw())
        return;
    ForEachVariant([](Shader& shader, int, ShaderPass& pass, const KeywordMask& keywords,
                      void* data) { static_cast<WarmupScope*>(data)->DrawVariant(shader, pass, keywords); },
                   &scope);
}

namespace {
// Shader.WarmupAllShaders reaches the warm-up here through the shaders' hook, from the moment the class is known.
void RegisterClassWithShaderWarmup()
{
    ShaderVariantCollection::RegisterClass();
    SetShaderWarmupHook(&WarmupAllShaders);
}

void RemoveShaderWarmup()
{
    SetShaderWarmupHook(nullptr);
}
} // namespace

void RegisterShaderVariantCollectionClassCallbacks()
{
    RegisterClassCallbacks(ShaderVariantCollection::kClassID, &RegisterClassWithShaderWarmup, nullptr, nullptr,
                           &RemoveShaderWarmup);
}
