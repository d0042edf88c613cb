#pragma once

// Asset bundles (datawriter --bundle <description.json> <output>): a serialized-file description (the members of
// DataDescription.h; its "version" is the serialized file's, the container keeps its own format) with these members
// besides, packed into one archive container. Any other member is refused (the lists of DescriptionKeys.h):
//
// {
//   "name": "courtyard",             the bundle's name (required)
//   "compression": "lz4",            as for archive containers (default "lz4"); "blockSize" likewise
//   "dependencies": ["shared"],      names of the bundles this one needs
//   "container": [ { "path": "assets/greeting.txt", "pathID": 2 } ],   lower-case paths; equal paths allowed; an
//                                    entry's "preloadRange": [index, size] is stored as it is instead of the asset's
//                                    own range (bad-data fixtures)
//   "mainAsset": 2,                  path ID of the main asset (default: none), or { "pathID": 0, "preload": [8, 9] }
//                                    to give its preload range as it is (0: no main asset; bad-data fixtures), or
//                                    { "pathID": 2, "preloadRange": [index, size] } to store that range as it is
//   "runtimeCompatibility": 1,       (default 1; 0 makes a bundle of an older runtime, for bad-data fixtures)
//   "layoutVersion": 3,              1 stores the bundle object in its first layout: container paths with bare
//                                    references and a bare main asset, nothing else (no scenes or dependencies)
//   "scenes": [ { "path": "assets/level1.orbel", "file": { scene file description } } ],   lower-case paths; a
//                                    scene is named after its path's short name ("level1"); a "name" given must be it
//   "objects": [ ... ]               path ID 1 is the bundle's own AssetBundle object
// }
//
// An asset bundle holds one serialized file "CAB-" + the 32 hexadecimal digits of the name's MD5 (its sounds in
// that name + ".resource" beside it). Each container entry's preload range is the asset and everything it
// references, transitively within the file, in the order met. A scene bundle (with "scenes") holds
// "BuildPlayer-<first scene>.sharedAssets" with the AssetBundle and objects, then "BuildPlayer-<scene>" per scene,
// the file the registry names for the scene; its container lists the scene paths. Serialized files carry the node
// flag 4.
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <string>

class AssetBundle;
class ScriptHost;

// Needs the object model set up (classes registered).
bool WriteBundleFromJson(const std::string& json, const std::string& folder, const std::string& outputPath,
                         std::string& error, ScriptHost* scripts = nullptr);
// "CAB-" + the 32 lower-case hexadecimal digits of the MD5 of the bundle's name.
std::string BundleFileNameFor(const std::string& bundleName);

// The bundle object in its first stored layout (version 1: its name, container paths with bare references and a
// bare main asset; no preload ranges, runtime compatibility, bundle name, dependencies or scene flag), in the
// file's byte order. The object must live until the file is written.
StoredLayout AssetBundleFirstLayout(AssetBundle& bundle, bool bigEndian);
