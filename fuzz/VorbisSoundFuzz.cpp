// Ogg Vorbis streams from arbitrary bytes through the audio kit, in every mode, suggested as their type and detected by
// their first bytes; what opens plays a few blocks. Nothing crashes, stays open or stays alive.
#include "fuzz/AudioKitFuzzSupport.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioKitFuzz::FuzzSound(data, size, AudioKit::kSoundTypeOggVorbis);
    return 0;
}
