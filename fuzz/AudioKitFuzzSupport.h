#pragma once

// Shared by the kit's sound fuzz programs: the bytes become a file the kit opens, as each mode asks (sample,
// compressed sample, stream, non-blocking); every sound that opens, and each of its subsounds, plays a few blocks
// and is released. Whatever the bytes, nothing stays open or alive.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Writer/AudioKitMemoryFiles.h"

#include <chrono>
#include <thread>

namespace AudioKitFuzz {

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline AudioKit::System* StartSystem()
{
    static AudioKit::System* system = [] {
        SetAudioKitManualMixing(true);
        AudioKit::System* created = nullptr;
        AudioKit::System_Create(&created);
        MemoryFiles::Install(created);
        created->setDSPBufferSize(256, 2);
        created->init(8, 0, nullptr);
        return created;
    }();
    return system;
}

inline void PlayBriefly(AudioKit::System* system, AudioKit::Sound* sound)
{
    AudioKit::Channel* channel = nullptr;
    if (system->playSound(sound, nullptr, false, &channel) != AudioKit::kOK)
        return;
    channel->setMode(AudioKit::kModeLoopNormal);
    MixAudioKitBlocks(4);
    channel->setPosition(1, AudioKit::kTimeUnitPCM);
    MixAudioKitBlocks(2);
    system->update();
    channel->stop();
}

inline void FuzzSound(const uint8_t* data, size_t size, int suggestedType)
{
    AudioKit::System* system = StartSystem();
    MemoryFiles::Files()["fuzz"] = std::vector<uint8_t>(data, data + size);
    const unsigned modes[] = {AudioKit::kModeCreateSample, AudioKit::kModeCreateCompressedSample,
                              AudioKit::kModeCreateStream, AudioKit::kModeCreateSample | AudioKit::kModeNonBlocking};
    for (unsigned mode : modes) {
        for (int suggested : {suggestedType, 0}) {
            AudioKit::CreateSoundExInfo info;
            info.size = sizeof(info);
            info.suggestedsoundtype = suggested;
            AudioKit::Sound* sound = nullptr;
            if (system->createSound("fuzz", mode, &info, &sound) != AudioKit::kOK) {
                Check(sound == nullptr);
                continue;
            }
            int state = AudioKit::kOpenStateLoading;
            while (sound->getOpenState(&state, nullptr, nullptr) == AudioKit::kOK &&
                   state == AudioKit::kOpenStateLoading)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            int count = 0;
            sound->getNumSubSounds(&count);
            PlayBriefly(system, sound);
            for (int i = 0; i < count; ++i) {
                AudioKit::Sound* sub = nullptr;
                if (sound->getSubSound(i, &sub) == AudioKit::kOK)
                    PlayBriefly(system, sub);
            }
            sound->release();
        }
    }
    system->update();
    Check(MemoryFiles::OpenCount() == 0);
    // Channels stay as free voices; every sound is gone.
    size_t sounds = 0;
    for (const std::string& object : ReportLiveAudioKitObjects())
        sounds += object.rfind("Sound", 0) == 0;
    Check(sounds == 0);
    ClearAudioKitJournal();
}

} // namespace AudioKitFuzz
