#pragma once

// A serialized file described in JSON, made with the engine's own classes. The description is outside input:
// every member is checked and a wrong one is named in the error.
//
// {
//   "version": 15,               format version, 2 to 15 (default 15)
//   "bigEndian": false,          byte order of everything after the header (default false)
//   "typeTrees": true,           store the classes' layouts (default true)
//   "engineVersion": "5.3.5p8",  (default "5.3.5p8")
//   "buildTarget": 5,            (default 5)
//   "externals": [ { "path": "other.assets", "guid": [0, 0, 14, 0], "type": 0 } ],  numbered from 1
//   "scriptTypes": [ { "file": 0, "localID": 11500000 } ],                          indexed from 0
//   "objects": [ { "pathID": 1, "class": "GameObject", "scriptType": -1, "stripped": false,
//                  "fields": { "m_Name": "Player", "m_Layer": 8 } } ]
// }
//
// Objects are created from their registered class name; "fields" sets stored fields by their stored names:
// numbers, true/false for "bool", text for "string", arrays for arrays, objects for structures and references
// as { "m_FileID": 0, "m_PathID": 2 }. Fields not given keep the class's defaults. Only "objects" is required.
// A script's reference to a path ID this file lacks is refused unless marked { ..., "missing": true }; a marked
// reference (of any class) must name a path ID this file lacks, and is stored as given (bad-data fixtures).
// A script component's "fields" also set its script's own serialized fields by name; they are known once the
// component binds to its compiled class, which needs a script host on the game's data folder.
// An "AudioClip" object may carry an "audio" member instead of its sound's stored fields (ClipDescription.h); its
// sound goes into the resource file that resources collects. An "AnimationClip" object may carry an "animation"
// member (AnimationDescription.h): its curves, baked into the muscle clip the player reads, under its "fields".
// An "Animator" object may carry an "animator" member (AnimatorDescription.h): its stored fields by plain names, or
// its older layout.
// An "AudioMixer" object may carry a "mixer" member (MixerDescription.h): its groups, effects, snapshots and exposed
// names, built into its constant under its "fields", with its group and snapshot objects linked to it.
// A "Font" object may carry a "font" member (FontDescription.h): a static font baked from a TrueType file into a
// "Texture2D" of the same file.
// A "TerrainData" object may carry a "terrain" member (TerrainDescription.h): its heightmap's resolution, size and
// heights, filled through the engine's own operations under its "fields".
// An "AssetBundle" object with "firstLayout": true is stored in its first layout (BundleWriter.h); needs type trees.
// "tableClassID" makes the object table name another class for an object than the one its data is written as
// (bad-data fixtures: a reader must not take the object for what its row says).
// "storedVersion" stores a non-script object's own layout and data under another class version (needs type trees), so
// a reader's conversions of older data run on it.
// A clip with "fields" is stored exactly as they are encoded (its reader would drop a muscle clip they damage),
// except in big-endian files, which store what the clip reads back.
//
// An archive container (datawriter --archive <description.json> <output>; ArchivePacker.h) is described so:
//
// {
//   "kind": "fs",              "fs" (current), or the legacy "web", "raw" and "archive" (default "fs")
//   "compression": "lz4",      "none", "lz4", "lzma" or "lzma-streamed" (default "lz4")
//   "blockSize": 131072,       bytes of data per block, 1 to 64 MiB (default 131072)
//   "blockInfoAtEnd": true,    "fs": the block-info record after the data (header flag 0x80; default true)
//   "webHeader": false,        "fs": the web-compatible header (flag 0x100; default false)
//   "version": 6,              the stored format version ("fs" default 6, "web"/"raw" default 3)
//   "folder": "data",          every file below this folder (sorted by path) becomes a node; then
//   "nodes": [ { "path": "CAB-1", "source": "level0", "flags": 4 } ]   sources relative to the description
// }
// "none" and "lz4" blocks are written by the engine's ArchiveWriter; "lzma" blocks (a block LZMA cannot shrink
// keeps kind 1 with equal sizes) and one streamed "lzma-streamed" block by the packer's raw LZMA1 encoder. A
// folder's nodes get flag 4 when their extension is empty, "assets" or "sharedAssets". Packing is reproducible.
#include <cstdint>
#include <string>
#include <vector>

class ScriptHost;
struct DescribedResources;

// Needs the object model set up (classes registered). The objects it creates are destroyed before it returns.
// With a script host, the assemblies of the described scripts are loaded through it.
bool WriteSerializedFileFromJson(const std::string& json, std::vector<uint8_t>& output, std::string& error,
                                 ScriptHost* scripts = nullptr, DescribedResources* resources = nullptr);
