#pragma once

// A scene's precomputed GI files, the top-level "gi" member of a serialized file's description; the files go to
// the folder below the written file's folder:
//
// "gi": {
//   "folder": "Assets/Scenes/GI/Courtyard",     relative, without "." or ".." parts
//   "systems": [ {
//     "hash": "0123456789abcdef0123456789abcdef",   32 hexadecimal digits: names the system's six files
//     "guid": [1, 2, 3, 4],                         the system's GUID in its radiosity core
//     "outputSize": [8, 8],                         its real-time lightmap, 1 to 4096 texels a side
//     "clusters": [ { "position": [x, y, z], "normal": [x, y, z], "area": 1,
//                     "albedo": [r, g, b], "visibility": 1,       optional (default [0.5, 0.5, 0.5] and 1)
//                     "outputRect": [x, y, w, h] } ]              the output texels the cluster lights
//   } ],
//   "probeSets": [ { "hash": "...", "guid": [5, 6, 7, 8], "system": 0,   the system (index) its probes see
//                    "positions": [[x, y, z]] } ]
// }
//
// Form factors, sky visibility and the probes' 26 samples are computed by WriteSystemFiles and WriteProbeSetFiles
// (GIDataWriter.h).
#include "Tools/DataWriter/GIDataWriter.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

struct DescribedGIFolder
{
    std::string folder;
    std::vector<gidata::File> files;
};

bool DescribeGIFolder(const rapidjson::Value& description, DescribedGIFolder& out, const std::string& path,
                      std::string& error);
