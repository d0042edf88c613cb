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

bool RescaleToUnitTime(const AnimationCurve<float>& curve, AnimationCurve<float>& scaled)
{
    const size_t count = curve.GetKeyCount();
    if (count == 0 || !(curve.GetKey(count - 1).time > 0.0f))
        return false;
    scaled.AssignKeys(curve.GetKeys().begin(), curve.GetKeys().end());
    scaled.ScaleTime(1.0f / curve.GetKey(count - 1).time);
    scaled.SetPreInfinity(curve.GetPreInfinity());
    scaled.SetPostInfinity(curve.GetPostInfinity());
    return true;
}
