#pragma once

// Baked occlusion data, the "occlusion" member of a "SceneSettings" object, read once every object's fields are
// filled (the renderers' boxes come from their meshes and transforms):
//
// "occlusion": {
//   "world": { "min": [x, y, z], "max": [x, y, z] },
//   "cells": [ { "min": [x, y, z], "max": [x, y, z] } ],       one tile of at most 2047 cells
//   "portals": [                                               from a cell to another, or out of the data
//     { "from": 0, "to": 1, "face": 5, "plane": 9,             face: axis x 2 + side (1: towards +)
//       "extentMin": [a, b], "extentMax": [a, b],              on the next axis and the one after
//       "outside": false,                                      optional: leads out of the data instead of "to"
//       "gate": 0, "gateMin": [x, y, z], "gateMax": [x, y, z] } optional: shut with portal component "gate"
//   ],
//   "renderers": [ { "m_PathID": n } ],     the static objects, in data order; boxes from their meshes
//   "portalComponents": [ { "m_PathID": n } ],   OcclusionPortal components: gate g is entry g
//   "version": 18, "damage": "TileTablePastEnd"  optional: bad-data fixtures (an old version, a named fault)
// }
//
// The blob is baked by BakeOcclusionData (OcclusionBaker.h); each renderer lies in every cell its box overlaps, and
// one without a mesh or a transform is listed but baked as no object.
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Object;
class SceneSettings;

bool DescribeOcclusion(const rapidjson::Value& description, SceneSettings& settings,
                       const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error);
