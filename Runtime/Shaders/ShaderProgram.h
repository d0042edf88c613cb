#pragma once

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

#include <atomic>
#include <cstdint>
#include <vector>

class GfxDevice;

// One variant of a pass stage: the sub-program record and the device program made from it on first use.
struct ShaderProgramVariant : ShaderSubProgram
{
    GpuProgram* gpuProgram = nullptr;
    // Whether the device can use gpuProgram.
    bool gpuProgramValid = false;
    // The program's type (GpuProgramType), -1 until the program is made.
    int gpuProgramType = -1;
    // The parameter layout and vertex channel map the program binds with, filled with the program.
    GpuProgramInfo programInfo;
    // Names the device program; emptied with the code once the program has been asked for.
    std::string shaderName;
};

// Makes a variant's device program (sets gpuProgram and gpuProgramValid). The builder of compiled programs
// installs it; without one a variant has no device program.
using CreateVariantProgramFunc = void (*)(GfxDevice& device, ShaderProgramVariant& variant, void* userData);

// Index of the variant whose keyword set fits the request best, or -1: one point per requested keyword it has,
// minus 16 per keyword it has that was not requested; the first of equal scores wins and failed sets never do.
int FindBestVariantIndex(const KeywordMask& requested, const KeywordMask* variantKeywords, int variantCount,
                         const std::vector<KeywordMask>& failed);

// The variants of one pass stage and the choice among them for the keywords in force, cached per request. The
// device deletes variants (DeleteShaderSubProgram) before their records and programs are freed.
class ShaderProgram
{
public:
    enum Status
    {
        kStatusOk = 0,
        kStatusFailed = 2,
    };

    ShaderProgram(GfxDevice& device, int expectedVariantCount, int stage);
    virtual ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the program with the last reference.
    void Release();

    void SetProgramCreator(CreateVariantProgramFunc create, void* userData);
    void SetCompiledProgramReference(int reference) { m_CompiledProgram = reference; }
    int GetStage() const { return m_Stage; }

    // Takes ownership. A variant whose device program already failed is recorded as failed and deleted.
    void AddVariant(ShaderProgramVariant* variant);
    // The variant for the requested keywords (chosen receives its set), or null when the stage has none that
    // fits. Status kStatusFailed when the chosen variant's device program cannot be used: the request and the
    // variant's set are then failed and a new request picks another variant.
    ShaderProgramVariant* GetMatchingVariant(const KeywordMask& requested, KeywordMask& chosen, int& status);
    // The first variant, its device program made when it has none yet (the error shader's stand-in programs).
    ShaderProgramVariant* GetFirstVariantWithProgram();
    void AddFailedKeywords(const KeywordMask& keywords);
    void RemoveVariants(const std::vector<KeywordMask>& keywordSets);
    bool HasVariants() const { return m_HasHadVariants && !m_Variants.empty(); }
    int GetVariantCount() const { return static_cast<int>(m_Variants.size()); }
    ShaderProgramVariant* GetVariant(int index) const { return m_Variants[index]; }
    const std::vector<KeywordMask>& GetFailedKeywords() const { return m_FailedKeywords; }
    void UpdateShadowKeywordFlag();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }

private:
    struct CacheEntry
    {
        KeywordMask key;
        ShaderProgramVariant* variant = nullptr;
        bool used = false;
    };

    void DeleteVariant(ShaderProgramVariant* variant);
    CacheEntry* FindCacheSlot(const KeywordMask& key);
    void InsertCache(const KeywordMask& key, ShaderProgramVariant* variant);
    void ClearCache();

    std::atomic<int> m_RefCount{1};
    GfxDevice& m_Device;
    std::vector<ShaderProgramVariant*> m_Variants;
    std::vector<KeywordMask> m_VariantKeywords;
    // Open addressing, power-of-two size, at most half full.
    std::vector<CacheEntry> m_Cache;
    size_t m_CacheCount = 0;
    int m_CompiledProgram = -1;
    int m_Stage;
    std::vector<KeywordMask> m_FailedKeywords;
    bool m_HasHadVariants = false;
    bool m_UsesShadowKeywords = false;
    CreateVariantProgramFunc m_CreateProgram = nullptr;
    void* m_CreateProgramData = nullptr;
};
