#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class AnimatorController;

// An animator controller in a data description, the "controller" member of an "AnimatorController" object. The
// writer compiles it into the controller's blob, table of strings and clip list (the player never compiles).
//
// "controller": {
//   "parameters": [ { "name": "Raise", "type": "bool", "default": false } ],
//                         type "bool", "float", "int" or "trigger"; default false, 0 or 0 (an int's is whole)
//   "layers": [ { "name": "Base Layer",                         at most 127 bytes
//     "states": [ { "name": "Down", "clip": { "m_FileID": 0, "m_PathID": 3 }, "speed": 1, "loop": true } ],
//                         clip: an AnimationClip of this file (optional); speed finite (default 1); loop false
//     "defaultState": "Down",                                    default: the first state
//     "transitions": [ { "from": "Down", "to": "Up", "duration": 0, "exitTime": 0.9,
//                        "conditions": [ { "parameter": "Raise", "mode": 1, "threshold": 0 } ] } ] } ] }
//
// Condition modes: 1 set, 2 not set (bool or trigger); 3 greater, 4 less (float or int); 5 no parameter test (no
// "parameter"); 6 equal, 7 not equal (int). A transition without "exitTime" has none; "duration" defaults to 0.
// Names are unique per kind (states per layer). At most 1024 parameters, 64 layers, 1024 states and 4096
// transitions per layer, 64 conditions per transition and 65536 in all.
//
// Every layer gets a state machine of its own with one motion set; every state a one-leaf blend tree of its clip,
// whose clip ID is the clip's place in the controller's clip list (clips in order of first use). Hashes are CRC-32
// of the texts: parameters, layers and states by name, a state's path and full path by "<layer>.<state>", a
// transition by "<layer>.<from> -> <layer>.<to>"; the table of strings holds every one of those texts. The result
// must pass the player's load check.
//
// Bad-data fixtures only: "uncheckedTo": N in place of "to" stores state index N as given, and the load check is
// then not run.

// Reads the "controller" member (path names it in errors) into the controller. clipInstanceID gives the instance
// ID of this file's object at a path ID, 0 for none.
bool DescribeController(const rapidjson::Value& description, AnimatorController& controller,
                        const std::function<int(int64_t pathID)>& clipInstanceID, const std::string& path,
                        std::string& error);
