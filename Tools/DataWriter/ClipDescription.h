#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An audio clip's sound in a data description, the "audio" member of an "AudioClip" object. The writer makes the
// sound's data (a sound bank of one sound, or a WAV or Ogg file embedded as it is), appends it to the resource file
// beside the serialized file and gives the clip the stored fields that describe it:
//
// "audio": {
//   "loadType": 0,        0 decompress on load, 1 compressed in memory, 2 streaming (default 0)
//   "channels": 1,        1 to 8 (default 1)
//   "rate": 44100,        8000 to 192000 Hz (default 44100)
//   "length": 1.0,        seconds, above 0 and at most 600 (default 1)
//   "encoding": "vorbis", "pcm16", "float" or "vorbis" (default "vorbis")
//   "tone": { "frequency": 440, "volume": 0.25 },   a sine that fades in and out, or
//   "file": "sound.ogg"   a WAV or Ogg file embedded as it is (from the description's folder); channels, rate and
//                         length are then what the file holds and must be given
// }
//
// Stored fields given in "fields" win over those the sound gives: m_LoadType, m_Channels, m_Frequency,
// m_BitsPerSample, m_Length, m_SubsoundIndex, m_Resource and m_CompressionFormat (0 PCM, 1 Vorbis).

// The resource file the described clips share.
struct DescribedResources
{
    std::string sourceName;     // what the clips store as their resource's source
    std::string folder;         // where files named in the description are read from
    std::vector<uint8_t> bytes; // the file's content; nothing is written when it stays empty
    // Files below the written file's folder (the "gi" member's): relative path and bytes.
    std::vector<std::pair<std::string, std::string>> folderFiles;
};

// "<name without its extension>.resource" for the serialized file at path (the name alone, without folders).
std::string ResourceFileNameFor(const std::string& serializedFilePath);

// Reads the "audio" member (path names it in errors), appends the sound's bytes to resources and adds to fields
// (a JSON object) the stored fields it does not have yet.
bool DescribeClipSound(const rapidjson::Value& audio, rapidjson::Value& fields,
                       rapidjson::Document::AllocatorType& allocator, DescribedResources& resources,
                       const std::string& path, std::string& error);
