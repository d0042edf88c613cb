#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>
#include <string>
#include <vector>

// Control of the audio kit: the journal of every call, failures to inject, the drivers it offers, the objects
// still alive, and the mixing clock.

// Back to a fresh kit: journal, injected failures, drivers, debug level and mixing mode cleared. Objects still
// alive stay alive (and reported).
void ResetAudioKitStandIn();

// One line per call: the method, then its arguments ("System::init 512 0", "System::createChannelGroup
// FX_IgnoreVol"). A full journal (65,536 lines) drops its older half.
std::vector<std::string> GetAudioKitJournal();
void ClearAudioKitJournal();
// Lines that begin with the text.
std::vector<std::string> FindAudioKitCalls(const std::string& prefix);

// The next `times` calls of the method ("System::init", "System::setSpeakerMode", ...) answer `result` without
// doing anything; times < 0 fails every call until the kit is reset.
void FailAudioKitCall(const std::string& method, int result, int times = 1);

// The name of the driver that stands for the system's default output.
constexpr char kAudioKitDefaultOutputName[] = "System default output";

// The output drivers the kit lists; none by default (then only the no-sound output works).
struct AudioKitDriver
{
    std::string name;
    AudioKit::Guid guid;
    unsigned caps = 0;
    int speakerMode = AudioKit::kSpeakerModeStereo;
    int sampleRate = 48000;
    // A playback device of the system (SDL2 audio) that init opens; otherwise the kit mixes at real-time pace
    // into nothing.
    bool systemDevice = false;
    // The system's default output, whichever device that is (opened without a name), rather than a named one.
    bool systemDefault = false;
};
void SetAudioKitDrivers(const std::vector<AudioKitDriver>& drivers);
// Lists the system's playback devices (SDL2 audio) as the drivers: first the system's default output (driver 0,
// the one the kit opens unless told otherwise), then one driver for each device SDL2 names; none under the
// headless video driver ("offscreen") or when SDL2 has no audio. The player asks for them outside batch mode.
int ListAudioKitSystemDevices();
// The record drivers the kit lists. Until a test sets them, the first question lists the system's capture
// devices (SDL2 audio capture, one driver each, by index); a driver that is no system device records silence
// that never advances.
struct AudioKitRecordDriver
{
    std::string name;
    AudioKit::Guid guid;
    unsigned caps = AudioKit::kRecordCapsPCM16 | AudioKit::kRecordCapsPCMFloat;
    int minFrequency = 8000;
    int maxFrequency = 48000;
    bool systemDevice = false;
};
void SetAudioKitRecordDrivers(const std::vector<AudioKitRecordDriver>& drivers);
// Lists the system's capture devices as the record drivers; their count (0 when SDL2 has no audio).
int ListAudioKitRecordDevices();
// A driver's GUID from the MD5 of its name.
AudioKit::Guid AudioKitGuidFromName(const std::string& name);

// Live kit objects in creation order: their kind and name ("System", "ChannelGroup FX_UseVol", "DSP MasterDSP").
std::vector<std::string> ReportLiveAudioKitObjects();

// Manual mixing: no output thread; blocks are mixed only by MixAudioKitBlocks, on the calling thread.
void SetAudioKitManualMixing(bool manual);
// Mixes `count` blocks of the initialised system (DSP buffer length frames each); the last block's output
// frames (interleaved) are copied to out when given. False without an initialised system.
bool MixAudioKitBlocks(int count, std::vector<float>* out = nullptr);
// Blocks mixed and the largest absolute output sample since init.
uint64_t GetAudioKitBlocksMixed();

// Where the kit prints its own lines from debug level 1 on (text without line break); none prints nothing.
using AudioKitPrintFunction = void (*)(const char* line);
void SetAudioKitPrintFunction(AudioKitPrintFunction print);

// Calls the installed system callback as the kit does when its device list changes; the callback's answer,
// or kErrUninitialized without a system.
int SendAudioKitSystemCallback(int type, void* data1, void* data2);

// The installed file callbacks (null before setFileSystem).
struct AudioKitFileCallbacks
{
    AudioKit::FileOpenCallback open = nullptr;
    AudioKit::FileCloseCallback close = nullptr;
    AudioKit::FileReadCallback read = nullptr;
    AudioKit::FileSeekCallback seek = nullptr;
};
AudioKitFileCallbacks GetAudioKitFileCallbacks();

// The channel-group tree under the master group: "master(FX_IgnoreVol(FX_UseVol) NoFX_IgnoreVol(NoFX_UseVol))";
// empty without an initialised system.
std::string DescribeAudioKitGroupTree();
// The names of the DSP units a group's head runs before its children are mixed, in order ("MasterDSP").
std::vector<std::string> GetAudioKitGroupDSPs(AudioKit::ChannelGroup* group);
