#include "Runtime/Shaders/ShaderKeywordMap.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>

const char* const kBuiltinShaderKeywordNames[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "ORBEL_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "ETC1_EXTERNAL_ALPHA",
};

namespace {
using KeywordIndices =
    std::map<EngineString, int, std::less<>, stl_allocator<std::pair<const EngineString, int>, kMemShader>>;

// Constant-initialised: the map is made on first use from any thread.
constinit KeywordIndices* g_Keywords = nullptr;

Mutex& KeywordLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

// The lock is held.
KeywordIndices& MapLocked()
{
    if (!g_Keywords) {
        g_Keywords = NewWithLabel<KeywordIndices>(kMemShader);
        for (int index = 0; index < kBuiltinShaderKeywordCount; ++index)
            g_Keywords->emplace(EngineString(kBuiltinShaderKeywordNames[index]), index);
    }
    return *g_Keywords;
}

void CreateKeywordMapEntry(void*)
{
    ShaderKeywordMap::Create();
}

void DestroyKeywordMapEntry(void*)
{
    ShaderKeywordMap::Destroy();
}

StartupRegistrar g_KeywordMapRegistrar(CreateKeywordMapEntry, DestroyKeywordMapEntry, 0, nullptr);

bool ByteOrder(const EngineString& a, const EngineString& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}
} // namespace

void PrintTo(const KeywordMask& mask, std::ostream* out)
{
    *out << '{';
    const char* separator = "";
    for (size_t keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
        if (mask.test(keyword)) {
            *out << separator << keyword;
            separator = ", ";
        }
    *out << '}';
}

namespace ShaderKeywordMap {
void Create()
{
    MutexLock lock(KeywordLock());
    MapLocked();
}

int GetOrCreate(const char* name)
{
    if (!name)
        name = "";
    EngineString text;
    {
        MutexLock lock(KeywordLock());
        KeywordIndices& keywords = MapLocked();
        auto found = keywords.find(std::string_view(name));
        if (found != keywords.end())
            return found->second;
        if (keywords.size() < static_cast<size_t>(kMaxShaderKeywords)) {
            const int index = static_cast<int>(keywords.size());
            keywords.emplace(EngineString(name), index);
            return index;
        }
        text = FormatString("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will "
                            "have to delete some shaders or make them use less keywords.\nKeywords used in project "
                            "now:",
                            kMaxShaderKeywords, name);
        for (const auto& entry : keywords) {
            text += ' ';
            text += entry.first;
        }
    }
    ReportMessageOnce(text, kReportErrorOnce);
    return kMaxShaderKeywords - 1;
}

EngineString GetName(int index)
{
    MutexLock lock(KeywordLock());
    for (const auto& entry : MapLocked())
        if (entry.second == index)
            return entry.first;
    return EngineString();
}

void Destroy()
{
    MutexLock lock(KeywordLock());
    DeleteWithLabel(g_Keywords, kMemShader);
    g_Keywords = nullptr;
}
} // namespace ShaderKeywordMap

void ParseKeywordString(const char* text, KeywordMask& mask)
{
    mask.reset();
    if (!text)
        return;
    const size_t length = std::strlen(text);
    // One piece at a time, zero-terminated: short texts on the stack, long ones on the heap.
    char stackBuffer[2000];
    EngineString heapBuffer;
    char* buffer = stackBuffer;
    if (length + 16 >= sizeof(stackBuffer)) {
        heapBuffer.resize(length + 1);
        buffer = heapBuffer.data();
    }
    size_t start = 0;
    while (start <= length) {
        const char* space = static_cast<const char*>(std::memchr(text + start, ' ', length - start));
        const size_t end = space ? static_cast<size_t>(space - text) : length;
        if (end > start) {
            std::memcpy(buffer, text + start, end - start);
            buffer[end - start] = '\0';
            mask.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(buffer)));
        }
        start = end + 1;
    }
}

void KeywordMaskToNames(const KeywordMask& mask, std::vector<EngineString>& names)
{
    names.clear();
    names.reserve(static_cast<size_t>(mask.CountBits()));
    for (int index = 0; index < kMaxShaderKeywords; ++index)
        if (mask.test(static_cast<size_t>(index)))
            names.push_back(ShaderKeywordMap::GetName(index));
    std::sort(names.begin(), names.end(), ByteOrder);
}

void KeywordMaskToString(const KeywordMask& mask, EngineString& text)
{
    std::vector<EngineString> names;
    KeywordMaskToNames(mask, names);
    JoinKeywords(names, text);
}

void KeywordSetToString(const std::set<EngineString>& keywords, EngineString& text)
{
    std::vector<EngineString> names(keywords.begin(), keywords.end());
    std::sort(names.begin(), names.end(), ByteOrder);
    JoinKeywords(names, text);
}

void JoinKeywords(const std::vector<EngineString>& names, EngineString& text)
{
    text.clear();
    size_t size = 0;
    for (const EngineString& name : names)
        size += name.size() + 1;
    text.reserve(size);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += names[i];
    }
}
