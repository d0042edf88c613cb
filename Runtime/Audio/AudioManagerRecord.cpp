// Recording from input devices: the kit's record drivers under unique names, a name's driver, and recordings into
// a new looping clip named "Microphone". Everything here needs the sound system and the user's microphone
// authorization.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <cstdint>
#include <cstring>
#include <limits>

using namespace AudioKit;

namespace {
constexpr int kRecordReportLine = 1087;
// An open-user sound, in software, 3D.
constexpr unsigned kRecordSoundMode = kModeOpenUser | kModeSoftware | kMode3D;

void ReportRecordFailure(const char* message, int result)
{
    const EngineString text = FormatString("%s. result=%d (%s)", message, result, ErrorString(result));
    ReportMessage(text.c_str(), 0, "", kRecordReportLine, kReportError);
}

bool MicrophoneAllowed()
{
    return GetUserAuthorization().HasAuthorization(kUserAuthorizationMicrophone);
}

// The sample format of a driver's capability bits, first match wins: 16-bit, 8-bit, 24-bit, 32-bit, float;
// none: 16-bit.
void RecordFormat(unsigned caps, int* format, int* bytesPerSample)
{
    struct Choice
    {
        unsigned bit;
        int format;
        int bytes;
    };
    static const Choice kChoices[] = {{kRecordCapsPCM16, kSoundFormatPCM16, 2},
                                      {kRecordCapsPCM8, kSoundFormatPCM8, 1},
                                      {kRecordCapsPCM24, kSoundFormatPCM24, 3},
                                      {kRecordCapsPCM32, kSoundFormatPCM32, 4},
                                      {kRecordCapsPCMFloat, kSoundFormatPCMFloat, 4}};
    for (const Choice& choice : kChoices)
        if (caps & choice.bit) {
            *format = choice.format;
            *bytesPerSample = choice.bytes;
            return;
        }
    *format = kSoundFormatPCM16;
    *bytesPerSample = 2;
}

} // namespace

std::vector<EngineString> AudioManager::GetRecordDevices()
{
    m_RecordDevices.clear();
    std::vector<EngineString> names;
    if (!m_System || !MicrophoneAllowed())
        return names;
    int count = 0;
    if (m_System->getRecordNumDrivers(&count) != kOK)
        return names;
    for (int i = 0; i < count; ++i) {
        char name[255] = {};
        m_System->getRecordDriverInfo(i, name, sizeof(name), nullptr);
        EngineString unique = name;
        for (int suffix = 1; FindRecordDevice(unique) >= 0; ++suffix)
            unique = FormatString("%s %i", name, suffix);
        names.push_back(unique);
        m_RecordDevices.emplace_back(unique, i);
    }
    return names;
}

int AudioManager::FindRecordDevice(const EngineString& name) const
{
    for (const auto& device : m_RecordDevices)
        if (device.first == name)
            return device.second;
    return -1;
}

int AudioManager::GetMicrophoneDeviceIDFromName(const EngineString& name)
{
    if (m_RecordDevices.empty())
        GetRecordDevices();
    if (m_RecordDevices.empty())
        return -1;
    const int listed = FindRecordDevice(name);
    if (listed >= 0)
        return listed;
    int count = 0;
    if (!m_System || m_System->getRecordNumDrivers(&count) != kOK)
        return 0;
    for (int i = 0; i < count; ++i) {
        char driverName[64] = {};
        Guid guid;
        if (m_System->getRecordDriverInfo(i, driverName, sizeof(driverName), &guid) == kOK &&
            SameAudioKitGuid(guid, m_PreferredRecordDriver))
            return i;
    }
    return 0;
}

PPtr<AudioClip> AudioManager::StartRecord(int device, bool loop, int lengthSeconds, int frequency)
{
    SoundManager* sounds = GetSoundManager();
    if (!m_System || !sounds || !MicrophoneAllowed())
        return PPtr<AudioClip>();
    if (lengthSeconds <= 0) {
        ReportMessage(FormatString("Length of the recording must be greater than zero (%d)", lengthSeconds).c_str(), 0,
                      "", kRecordReportLine, kReportError);
        return PPtr<AudioClip>();
    }
    if (frequency <= 0) {
        ReportMessage(FormatString("Frequency must be greater than zero (%d)", frequency).c_str(), 0, "",
                      kRecordReportLine, kReportError);
        return PPtr<AudioClip>();
    }
    auto* clip =
        static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!clip)
        return PPtr<AudioClip>();
    unsigned caps = 0;
    const int capsResult = m_System->getRecordDriverCaps(device, &caps, nullptr, nullptr);
    if (capsResult != kOK) {
        ReportRecordFailure("Failed to get record driver caps", capsResult);
        DeleteObject(clip);
        return PPtr<AudioClip>();
    }
    int format = kSoundFormatPCM16;
    int bytesPerSample = 2;
    RecordFormat(caps, &format, &bytesPerSample);
    // Worked out in 64 bits: a length past what the kit holds (an hour of audio) is refused by the kit, never
    // wrapped into a small one.
    const uint64_t bytes = uint64_t(bytesPerSample) * uint64_t(lengthSeconds) * uint64_t(frequency);
    CreateSoundExInfo exinfo;
    exinfo.size = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.format = format;
    exinfo.defaultfrequency = frequency;
    exinfo.length = unsigned(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max() - 1u));
    SoundHandle::Instance* instance = nullptr;
    const int created = sounds->CreateSound(&instance, nullptr, kRecordSoundMode, clip, 0, 0, &exinfo);
    if (created != kOK || !instance) {
        ReportRecordFailure("Failed to create sound clip for recording", created);
        DeleteObject(clip);
        return PPtr<AudioClip>();
    }
    Sound* sound = instance->GetContainer() ? instance->GetContainer() : instance->GetSound();
    const int started = m_System->recordStart(device, sound, loop);
    if (started != kOK) {
        SoundManager::DestroyUnintegrated(instance);
        DeleteObject(clip);
        ReportRecordFailure("Starting Microphone failed", started);
        return PPtr<AudioClip>();
    }
    clip->Reset();
    clip->InitFromSound(instance);
    clip->SetName("Microphone");
    return PPtr<AudioClip>(clip);
}

bool AudioManager::EndRecord(int device)
{
    if (!m_System)
        return false;
    m_System->recordStop(device);
    return true;
}

bool AudioManager::IsRecording(int device)
{
    bool recording = false;
    if (m_System)
        m_System->isRecording(device, &recording);
    return recording;
}

unsigned AudioManager::GetRecordPosition(int device)
{
    unsigned position = 0;
    if (m_System)
        m_System->getRecordPosition(device, &position);
    return position;
}

void AudioManager::GetRecordDriverCaps(int device, int* minFrequency, int* maxFrequency)
{
    if (!m_System)
        return;
    unsigned caps = 0;
    const int result = m_System->getRecordDriverCaps(device, &caps, minFrequency, maxFrequency);
    if (result != kOK)
        ReportRecordFailure("Failed to get record driver caps", result);
}
