#pragma once

// A ParticleSystem component in a data description, the "particleSystem" member of a "ParticleSystem" object:
//
// "particleSystem": {
//   "lengthInSec": 2.0,          seconds of one loop
//   "looping": true,
//   "prewarm": false,
//   "playOnAwake": true,
//   "randomSeed": 7,             0 takes a new seed from the automatic counter each time the system is seeded
//   "initial": { "startLifetime": 1.2, "startSpeed": 3, "startSize": 0.15, "gravityModifier": 1,
//                "maxParticles": 1000 },
//   "emission": { "enabled": true, "rate": 40, "burstCount": 0 },
//   "shape": { "enabled": true, "type": 4, "radius": 0.05, "angle": 10, "length": 5, "boxX": 1, "boxY": 1,
//              "boxZ": 1, "arc": 360, "randomDirection": false },
//   "velocity": { "enabled": true, "x": 0, "y": 1, "z": 0, "inWorldSpace": false },
//   "force": { "enabled": true, "x": 0, "y": -2, "z": 0, "inWorldSpace": false, "randomizePerFrame": false },
//   "clampVelocity": { "enabled": true, "magnitude": 4, "x": 1, "y": 1, "z": 1, "separateAxis": false,
//                      "inWorldSpace": false, "dampen": 1 }
// }
//
// The curve values set the constant (the curve's scalar). Members not given keep the component's defaults; the
// stored fields they set may not be given in "fields" too. Little-endian files store the values as given: the
// reader brings them into range, so a bad-data fixture can hold any.
#include <rapidjson/document.h>

#include <string>

// Reads the "particleSystem" member (path names it in errors) and adds its stored fields to fields (a JSON
// object); given is the object's own "fields", or null.
bool DescribeParticleSystemFields(const rapidjson::Value& system, const rapidjson::Value* given,
                                  rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator,
                                  const std::string& path, std::string& error);

// The reference sections of "particleSystem" and its groups, as MakeDescriptionKeySection writes them, from the
// table the reader checks against.
std::string MakeParticleSystemKeySections();
