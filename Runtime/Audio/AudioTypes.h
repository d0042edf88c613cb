#pragma once

// The kit's sound types the player names by file extension.
enum AudioType : int
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOGGVORBIS = 14,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

// The type of a file extension (exact and case-sensitive, without the dot); 0 when unknown.
int GetAudioTypeFromExtension(const char* extension);
