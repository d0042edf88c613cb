#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class AudioMixer;
class Object;

// An audio mixer in a data description, the "mixer" member of an "AudioMixer" object: the writer builds the
// mixer's constant from it (the player never builds one) and links the mixer's group and snapshot objects.
//
// "mixer": {
//   "groups": [ { "name": "Master", "object": { "m_PathID": 22701 }, "volume": 0, "pitch": 1 },
//               { "name": "Water", "parent": "Master", "mute": false, "solo": false, "bypassEffects": false } ],
//                      the first group is the master and has no parent; every other names an earlier group
//   "effects": [ { "name": "Duck", "group": "Water", "type": "Duck Volume", "wetMix": 0, "bypass": false,
//                  "parameters": [ { "name": "Threshold", "value": -10 } ] },
//                { "name": "ToDuck", "group": "Master", "type": "Send", "target": "Duck", "wetMix": 0 },
//                { "name": "Gain", "group": "Water", "plugin": "Demo Gain", "sideChain": false } ],
//                      type "Fader", "Send", "Receive", "Duck Volume" or a kit unit type 1 to 999; or "plugin"
//   "snapshots": [ { "name": "Day", "object": { "m_PathID": 22703 }, "values": { "Water.volume": -20 },
//                    "transitions": [ { "parameter": "Water.volume", "curve": 2 } ] } ],
//   "start": "Day",                                                     default: the first snapshot
//   "exposed": [ { "name": "WaterVolume", "parameter": "Water.volume" } ] }
//
// Parameters, in this order: "<group>.volume" (dB, default 0) and "<group>.pitch" (default 1) of every group, then
// "<effect>.wetMix" (dB) of every effect that gives "wetMix" (its default), then "<effect>.<parameter>" of each of
// its parameters (their "value"). A snapshot's "values" set parameters by these names; the others keep their
// defaults. A transition gives one parameter its own curve (0 linear to 5 switch at end); "exposed" names
// parameters for scripts. A Send needs a "target": a Receive, a Duck Volume or a side-chain plug-in; every such
// effect takes one side-chain buffer. An effect's previous effect is the one before it on the same group.
// Plug-in names are kept once each, in order of first use. Names are unique per kind, at most 255 bytes; at most
// 256 groups, 1024 effects, 64 parameters per effect, 64 snapshots, 65536 parameters and 1024 exposed names.
//
// Groups and snapshots with an "object" (an "AudioMixerGroup" or "AudioMixerSnapshot" of this file) get their
// name, their mixer and their ID; groups their children; the mixer its master group (the first group's object),
// its snapshot list and its start snapshot. IDs are made from the kind, the index and the name, so a file is
// reproducible. The result must pass the player's check of stored constants.

// Reads the "mixer" member (path names it in errors) into the mixer's constant. objectAt gives this file's
// object at a path ID, null for none.
bool DescribeMixer(const rapidjson::Value& description, AudioMixer& mixer,
                   const std::function<Object*(int64_t pathID)>& objectAt, const std::string& path, std::string& error);
