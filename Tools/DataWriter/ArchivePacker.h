#pragma once

// Archive containers packed from files (datawriter --archive); the description's schema is in DataDescription.h.
#include "Runtime/Archives/ArchiveFormat.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

struct PackedArchiveNode
{
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
};

struct ArchivePackOptions
{
    std::string kind = "fs";
    std::string compression = "lz4";
    uint32_t blockSize = 131072;
    bool blockInfoAtEnd = true;
    bool webHeader = false;
    int32_t version = -1; // -1: the kind's default
};

// An "OrbelFS" container from its parts: the directory and the block-info record stored plain, placed as the
// header's flags say; the header's sizes follow from the parts.
std::vector<uint8_t> AssembleOrbelFS(ArchiveHeader header, const ArchiveBlockList& blocks, const ArchiveNodeList& nodes,
                                     const std::vector<uint8_t>& stored);
// Needs the file system (the engine's writer opens the output through it); makes its own when none exists.
bool PackArchive(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                 const std::string& outputPath, std::string& error);
// The packing members of a description ("kind", "compression", "blockSize", "blockInfoAtEnd", "webHeader",
// "version"); a wrong one is named in error.
// The container's options among the members of root; withVersion false leaves "version" to another reader (a
// bundle's "version" is its serialized file's).
bool ReadArchivePackOptions(const rapidjson::Value& root, ArchivePackOptions& options, std::string& error,
                            bool withVersion = true);
bool PackArchiveFromJson(const std::string& json, const std::string& folder, const std::string& outputPath,
                         std::string& error);
