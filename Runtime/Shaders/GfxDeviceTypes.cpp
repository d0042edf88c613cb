#include "Runtime/Shaders/GfxDeviceTypes.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

int GetShaderChannelFromName(const char* name)
{
    static const char* const kNames[] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                         "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (int channel = 0; channel < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); ++channel)
        if (CompareIgnoreCase(name, kNames[channel]) == 0)
            return channel;
    return kShaderChannelNone;
}
