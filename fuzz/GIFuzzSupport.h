#pragma once

// Shared by the GI fuzz programs: a good system and probe set written by the data writer.
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <array>
#include <cstring>
#include <vector>

// Writes the bytes as the GI file of that hash and tag in the folder.
inline bool WriteGIFileInFolder(const char* folder, const Hash128& hash, const char* tag, const void* data, size_t size)
{
    FileAccessor file;
    const EngineString path = EngineString(folder) + "/" + GetGIFileName(hash, tag);
    return file.Open(path.c_str(), kFileOpenWrite) && file.WriteAll(size, data) && file.Close();
}

// The kit GUIDs of the written system and probe set (zero unless a program maps them).
struct FacingPanelsGuids
{
    std::array<uint32_t, 4> system{};
    std::array<uint32_t, 4> probeSet{};
};

// A floor and a wall facing it (two clusters, one texel each) and probes between them (one, or two for a program
// that places the set near the output's end), under the hash; the files of both, as the data writer writes them.
inline std::vector<gidata::File> WriteFacingPanelsGIFiles(const Hash128& hash, const FacingPanelsGuids& guids = {},
                                                          size_t probeCount = 1)
{
    gidata::System system;
    std::memcpy(system.hash.data(), hash.hashData.bytes, 16);
    system.guid = guids.system;
    system.outputWidth = 2;
    system.clusters.resize(2);
    system.clusters[0].outputRect = {0, 0, 1, 1};
    system.clusters[1].position = {0, 0, 2};
    system.clusters[1].normal = {0, 0, -1};
    system.clusters[1].outputRect = {1, 0, 1, 1};
    gidata::ProbeSet probes;
    probes.hash = system.hash;
    probes.guid = guids.probeSet;
    probes.positions = {{0, 1, 1}, {0, 0.5f, 1}};
    probes.positions.resize(probeCount < 2 ? 1 : 2);
    std::vector<gidata::File> files = gidata::WriteSystemFiles(system);
    for (gidata::File& file : gidata::WriteProbeSetFiles(probes, system))
        files.push_back(std::move(file));
    return files;
}
