#pragma once

// Shared by the fuzz programs that run under a live audio manager: a test file system whose data folder holds
// sample banks of a short tone, and the manager on the kit stand-in, mixing only on request so that nothing runs
// behind the reader.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Writer/AudioKitWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <string>
#include <vector>

namespace AudioManagerFuzz {

inline EngineString DataFolder()
{
    return "/game/Data";
}

// The file system with the data folder "/game/Data", made once; the local handler takes the program's files.
inline TestFileSystemHandler& StartDataFolder()
{
    static TestFileSystemHandler* local = [] {
        auto* created = NewWithLabel<TestFileSystemHandler>(kMemFile, "Local");
        auto* memory = NewWithLabel<TestFileSystemHandler>(kMemFile, "Memory", "mem:/");
        CreateFileSystem(created, memory);
        SetDataFolderPathQuery(&DataFolder);
        created->AddDirectory("/game/Data");
        return created;
    }();
    return *local;
}

// A sample bank of `subsounds` equal 0.1 s tones at 22050 Hz, as file text.
inline std::string ToneBank(int channels, int subsounds)
{
    AudioKitWriter::BankSubsound subsound;
    subsound.channels = channels;
    subsound.rate = 22050;
    subsound.samples = AudioKitWriter::MakeTone(2205, channels, 22050);
    std::vector<uint8_t> bank;
    AudioKitWriter::WriteSoundBank(std::vector<AudioKitWriter::BankSubsound>(size_t(subsounds), subsound), bank);
    return std::string(bank.begin(), bank.end());
}

// The loaded audio manager, made once.
inline AudioManager* StartManager()
{
    static AudioManager* manager = [] {
        SetAudioKitManualMixing(true);
        auto* created = static_cast<AudioManager*>(
            ProduceObject(AudioManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kAudioManager, created);
        created->AwakeAfterLoad(0);
        return created;
    }();
    return manager;
}

template <typename T> T* Make()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// What the programs that play sources share: the manager on the null output, a listener on an active game object
// and a preloaded clip of a short mono tone, made once.
struct Stage
{
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
};

inline Stage& StartStage()
{
    static Stage stage;
    if (stage.manager)
        return stage;
    const std::string bank = ToneBank(1, 1);
    StartDataFolder().AddFile("/game/Data/tone.resS", bank);
    stage.manager = StartManager();
    GameObject* ears = Make<GameObject>();
    ears->AddComponentInternal(Make<Transform>());
    auto* listener = Make<AudioListener>();
    ears->AddComponentInternal(listener);
    ears->Activate();
    listener->AwakeAfterLoad(kAwakeActivation);
    stage.clip = Make<AudioClip>();
    StreamedResource resource;
    resource.m_Source = "/game/Data/tone.resS";
    resource.m_Size = bank.size();
    stage.clip->SetResource(resource);
    stage.clip->SetLoadType(AudioClip::kDecompressOnLoad);
    stage.clip->SetFormat(1, 22050, 16, 0.1f);
    stage.clip->AwakeAfterLoad(0);
    return stage;
}

// Mixes the blocks; every sample must be finite.
inline void MixFinite(int blocks)
{
    std::vector<float> mixed;
    MixAudioKitBlocks(blocks, &mixed);
    for (float sample : mixed)
        if (!std::isfinite(sample))
            __builtin_trap();
}
} // namespace AudioManagerFuzz
