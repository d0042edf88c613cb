// Parses arbitrary bytes as a keyword string (as materials store them): the names found print back to a string
// that parses to the same set.
#include "FuzzSupport.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShaderKeywordMap::Destroy();
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeywordMask mask;
    ParseKeywordString(text.c_str(), mask);
    // Past the map's capacity names fold into the last index, which prints as one of them.
    if (mask.test(kMaxShaderKeywords - 1))
        return 0;
    EngineString printed;
    KeywordMaskToString(mask, printed);
    KeywordMask again;
    ParseKeywordString(printed.c_str(), again);
    if (!(again == mask))
        __builtin_trap();
    return 0;
}
