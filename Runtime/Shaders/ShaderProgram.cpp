#include "Runtime/Shaders/ShaderProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <climits>

namespace {
bool HasShadowKeyword(const KeywordMask& mask)
{
    return mask.test(kKeywordShadowsDepth) || mask.test(kKeywordShadowsScreen) || mask.test(kKeywordShadowsCube);
}
} // namespace

namespace {
struct SoftwareBitCount
{
    [[gnu::always_inline]] static int Count(uint64_t x) { return KeywordMask::CountWordBits(x); }
};

struct InstructionBitCount
{
    [[gnu::always_inline]] static int Count(uint64_t x) { return __builtin_popcountll(x); }
};

template <typename BitCount>
[[gnu::always_inline]] inline int BestVariantIndex(const KeywordMask& requested, const KeywordMask* variantKeywords,
                                                   int variantCount, const std::vector<KeywordMask>& failed)
{
    const uint64_t low = requested.GetLongWord(0);
    const uint64_t high = requested.GetLongWord(1);
    int best = -1;
    int bestScore = INT_MIN;
    for (int i = 0; i < variantCount; ++i) {
        const uint64_t variantLow = variantKeywords[i].GetLongWord(0);
        const uint64_t variantHigh = variantKeywords[i].GetLongWord(1);
        const int matched = BitCount::Count(variantLow & low) + BitCount::Count(variantHigh & high);
        const int unrequested = BitCount::Count(variantLow & ~low) + BitCount::Count(variantHigh & ~high);
        const int score = matched - 16 * unrequested;
        if (score <= bestScore)
            continue;
        if (!failed.empty() && std::find(failed.begin(), failed.end(), variantKeywords[i]) != failed.end())
            continue;
        best = i;
        bestScore = score;
    }
    return best;
}

#if defined(__x86_64__)
// Processors without the instruction are still served by the portable count.
[[gnu::target("popcnt")]] int BestVariantIndexWithInstruction(const KeywordMask& requested,
                                                              const KeywordMask* variantKeywords, int variantCount,
                                                              const std::vector<KeywordMask>& failed)
{
    return BestVariantIndex<InstructionBitCount>(requested, variantKeywords, variantCount, failed);
}

// Static initialisers may run before the run-time library has looked at the processor.
const bool g_HasBitCountInstruction = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
#endif
} // namespace

int FindBestVariantIndex(const KeywordMask& requested, const KeywordMask* variantKeywords, int variantCount,
                         const std::vector<KeywordMask>& failed)
{
#if defined(__x86_64__)
    if (g_HasBitCountInstruction)
        return BestVariantIndexWithInstruction(requested, variantKeywords, variantCount, failed);
#endif
    return BestVariantIndex<SoftwareBitCount>(requested, variantKeywords, variantCount, failed);
}

ShaderProgram::ShaderProgram(GfxDevice& device, int expectedVariantCount, int stage) : m_Device(device), m_Stage(stage)
{
    if (expectedVariantCount > 0) {
        m_Variants.reserve(static_cast<size_t>(expectedVariantCount));
        m_VariantKeywords.reserve(static_cast<size_t>(expectedVariantCount));
    }
}

ShaderProgram::~ShaderProgram()
{
    for (ShaderProgramVariant* variant : m_Variants)
        DeleteVariant(variant);
}

void ShaderProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void ShaderProgram::SetProgramCreator(CreateVariantProgramFunc create, void* userData)
{
    m_CreateProgram = create;
    m_CreateProgramData = userData;
}

void ShaderProgram::DeleteVariant(ShaderProgramVariant* variant)
{
    // The device forgets the sub-program first (it may still have it bound), then its program goes.
    m_Device.DeleteShaderSubProgram(variant);
    if (variant->gpuProgram)
        m_Device.DeleteGpuProgram(variant->gpuProgram);
    delete variant;
}

void ShaderProgram::AddVariant(ShaderProgramVariant* variant)
{
    if (!variant)
        return;
    m_HasHadVariants = true;
    if (variant->gpuProgram && !variant->gpuProgramValid && m_Device.GetRenderer() != kGfxRendererNull) {
        m_FailedKeywords.push_back(variant->keywords);
        DeleteVariant(variant);
        return;
    }
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->keywords);
}

ShaderProgram::CacheEntry* ShaderProgram::FindCacheSlot(const KeywordMask& key)
{
    if (m_Cache.empty())
        return nullptr;
    const size_t mask = m_Cache.size() - 1;
    for (size_t slot = static_cast<size_t>(key.Hash()) & mask;; slot = (slot + 1) & mask) {
        CacheEntry& entry = m_Cache[slot];
        if (!entry.used || entry.key == key)
            return &entry;
    }
}

void ShaderProgram::InsertCache(const KeywordMask& key, ShaderProgramVariant* variant)
{
    if ((m_CacheCount + 1) * 2 > m_Cache.size()) {
        std::vector<CacheEntry> old;
        old.swap(m_Cache);
        m_Cache.resize(old.empty() ? 16 : old.size() * 2);
        m_CacheCount = 0;
        for (const CacheEntry& entry : old)
            if (entry.used)
                InsertCache(entry.key, entry.variant);
    }
    CacheEntry* entry = FindCacheSlot(key);
    if (!entry->used) {
        entry->used = true;
        entry->key = key;
        ++m_CacheCount;
    }
    entry->variant = variant;
}

void ShaderProgram::ClearCache()
{
    m_Cache.clear();
    m_CacheCount = 0;
}

ShaderProgramVariant* ShaderProgram::GetMatchingVariant(const KeywordMask& requested, KeywordMask& chosen, int& status)
{
    status = kStatusOk;
    chosen = requested;
    if (m_CompiledProgram == -1 && m_Variants.empty())
        return nullptr;
    if (CacheEntry* entry = FindCacheSlot(requested); entry && entry->used) {
        if (entry->variant)
            chosen = entry->variant->keywords;
        return entry->variant;
    }
    const int index = FindBestVariantIndex(requested, m_VariantKeywords.data(),
                                           static_cast<int>(m_VariantKeywords.size()), m_FailedKeywords);
    ShaderProgramVariant* variant = index >= 0 ? m_Variants[static_cast<size_t>(index)] : nullptr;
    if (variant) {
        chosen = variant->keywords;
        if (!variant->gpuProgram && m_CreateProgram)
            m_CreateProgram(m_Device, *variant, m_CreateProgramData);
        if ((!variant->gpuProgram || !variant->gpuProgramValid) && m_Device.GetRenderer() != kGfxRendererNull) {
            AddFailedKeywords(requested);
            AddFailedKeywords(chosen);
            m_HasHadVariants = true;
            status = kStatusFailed;
            return variant;
        }
    }
    InsertCache(requested, variant);
    return variant;
}

ShaderProgramVariant* ShaderProgram::GetFirstVariantWithProgram()
{
    if (m_Variants.empty())
        return nullptr;
    ShaderProgramVariant* variant = m_Variants.front();
    if (!variant->gpuProgram && m_CreateProgram)
        m_CreateProgram(m_Device, *variant, m_CreateProgramData);
    return variant;
}

void ShaderProgram::AddFailedKeywords(const KeywordMask& keywords)
{
    if (std::find(m_FailedKeywords.begin(), m_FailedKeywords.end(), keywords) == m_FailedKeywords.end())
        m_FailedKeywords.push_back(keywords);
}

void ShaderProgram::RemoveVariants(const std::vector<KeywordMask>& keywordSets)
{
    ClearCache();
    for (const KeywordMask& keywords : keywordSets)
        for (size_t i = 0; i < m_Variants.size();) {
            if (m_VariantKeywords[i] != keywords) {
                ++i;
                continue;
            }
            DeleteVariant(m_Variants[i]);
            m_Variants[i] = m_Variants.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
        }
}

void ShaderProgram::UpdateShadowKeywordFlag()
{
    m_UsesShadowKeywords = std::any_of(m_VariantKeywords.begin(), m_VariantKeywords.end(), HasShadowKeyword);
}
