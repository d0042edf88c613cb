#include "Runtime/Audio/AudioTypes.h"

#include <cstring>

int GetAudioTypeFromExtension(const char* extension)
{
    if (!extension)
        return kAudioTypeUnknown;
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", kAudioTypeOGGVORBIS}, {"mp2", kAudioTypeMPEG}, {"mp3", kAudioTypeMPEG},
                  {"wav", kAudioTypeWAV},       {"it", kAudioTypeIT},    {"xm", kAudioTypeXM},
                  {"s3m", kAudioTypeS3M},       {"mod", kAudioTypeMOD}};
    for (const auto& entry : kTypes)
        if (std::strcmp(extension, entry.extension) == 0)
            return entry.type;
    return kAudioTypeUnknown;
}
