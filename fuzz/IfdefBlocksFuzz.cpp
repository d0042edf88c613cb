// Splits arbitrary shader source into the blocks of one name and the rest: every byte ends up in at most one of
// the two, and nothing is read past the given text.
#include "FuzzSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "V", ""};
    FuzzInput input(data, size);
    const char* name = kNames[input.TakeSize(4)];
    const bool withRest = input.TakeFlag();
    // A copy of exactly the rest, so that the address checker sees any read past its end.
    const std::vector<char> text(input.Rest(), input.Rest() + input.RestSize());
    const std::string_view source(text.data(), text.size());

    EngineString rest;
    const EngineString blocks = ExtractIfdefBlocks(source, name, withRest ? &rest : nullptr);
    if (blocks.size() + rest.size() > source.size())
        __builtin_trap();
    // Without the directive there is no block: the rest is the whole text.
    const std::string directive = std::string("#ifdef ") + name;
    if (withRest && source.find(directive) == std::string_view::npos &&
        (!blocks.empty() || rest != EngineString(source.data(), source.size())))
        __builtin_trap();

    bool indexZero = false;
    IsArrayParameterName(text.data(), text.size(), 1, &indexZero);
    return 0;
}
