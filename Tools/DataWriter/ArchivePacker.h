#pragma once

// Archive containers packed from files, described in JSON (datawriter --archive <description.json> <output>):
//
// {
//   "kind": "fs",              "fs" (current), or the legacy "web", "raw" and "archive" (default "fs")
//   "compression": "lz4",      "none", "lz4", "lzma" or "lzma-streamed" (default "lz4")
//   "blockSize": 131072,       bytes of data per block (default 131072)
//   "blockInfoAtEnd": true,    "fs": the block-info record after the data (header flag 0x80; default true)
//   "webHeader": false,        "fs": the web-compatible header (flag 0x100; default false)
//   "version": 6,              the stored format version ("fs" default 6, "web"/"raw" default 3)
//   "folder": "data",          every file below this folder (sorted by path) becomes a node, or:
//   "nodes": [ { "path": "CAB-1", "source": "level0", "flags": 4 } ]   sources relative to the description
// }
//
// "none" and "lz4" blocks are written by the engine's ArchiveWriter; "lzma" blocks (a block LZMA cannot shrink
// keeps kind 1 with equal sizes) and one streamed "lzma-streamed" block by the raw LZMA1 encoder here. A
// folder's nodes get flag 4 when their extension is empty, "assets" or "sharedAssets". Packing is reproducible.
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

// Needs the file system (the engine's writer opens the output through it); makes its own when none exists.
bool PackArchive(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                 const std::string& outputPath, std::string& error);
bool PackArchiveFromJson(const std::string& json, const std::string& folder, const std::string& outputPath,
                         std::string& error);
