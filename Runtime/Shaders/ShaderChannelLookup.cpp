#include "Runtime/Shaders/ShaderChannelLookup.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>
#include <string>

int LookupShaderChannel(const char* name)
{
    if (!name)
        return kShaderChannelNone;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return GetShaderChannelFromName(upper.c_str(), static_cast<int>(upper.size()));
}
