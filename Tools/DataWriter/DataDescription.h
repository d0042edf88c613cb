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
//                  "fields": { "m_Name": "Player", "m_Layer": 8 },
//                  "scriptFields": [ { "name": "speed", "type": "float", "value": 0.5 } ] } ]
// }
//
// Objects are created from their registered class name; "fields" sets stored fields by their stored names:
// numbers, true/false for "bool", text for "string", arrays for arrays, objects for structures and references
// as { "m_FileID": 0, "m_PathID": 2 }. Fields not given keep the class's defaults. Only "objects" is required.
// "scriptFields" are a script component's own "int"/"float" fields in the script's order, stored after its engine
// fields. Give them only with "typeTrees": false: the stored layout, made without the script, would not list them.
#include <cstdint>
#include <string>
#include <vector>

// Needs the object model set up (classes registered). The objects it creates are destroyed before it returns.
bool WriteSerializedFileFromJson(const std::string& json, std::vector<uint8_t>& output, std::string& error);
