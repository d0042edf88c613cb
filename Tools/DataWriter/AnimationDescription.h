#pragma once

#include <rapidjson/document.h>

#include <string>

class AnimationClip;

// An animation clip's curves in a data description, the "animation" member of an "AnimationClip" object. The
// writer fills the clip's plain curve sets and bakes what the player's Animator reads: the muscle clip and its
// generic bindings (the player never bakes).
//
// "animation": {
//   "loop": true,           the muscle clip's loop-time flag (default false)
//   "sampleRate": 60,       frames per second, 1 to 1000 (default 60)
//   "curves": [             1 to 1024 curves, at most 65536 keys in all
//     { "path": "Bar",      transform path below the animated object, names joined with "/" (default "", the
//                           object itself)
//       "property": "position",   "position", "rotation" (quaternion x y z w), "scale" or "euler", or
//       "class": "Light", "attribute": "m_Intensity",   a float property of a component class (not Transform,
//                                                       not a script)
//       "keys": [ { "time": 0, "value": [0, 0, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0] } ] } ] }
//
// Keys are given in increasing time, with finite numbers; a transform property's value and slopes have 3 numbers
// (4 for "rotation"), a float property's one. Slopes are optional and default to 0 (a flat tangent). A path
// names each property once.
//
// The muscle clip runs from the earliest to the latest key time. Each curve becomes one binding per property,
// whose component curves all go to the constant store when each holds one value, else all to the streamed store
// (one frame per key time with each segment's cubic, closed by a frame at +infinity). The bindings list the
// streamed properties, then the constant ones, each in the order given, as the muscle clip numbers its curves: a
// transform property binds class 4 by its path's hash with attribute 1 position, 2 rotation, 3 scale, 4 Euler; a
// float property binds its class by the CRC-32 of its attribute. Each curve's values at the start and stop go to
// m_ValueArrayDelta, no muscle curve is mapped (m_IndexArray all -1) and the clip's own value table stays empty.
// Stored fields given in "fields" win over the baked ones (bad-data fixtures).

// Reads the "animation" member (path names it in errors) into the clip's curve sets, sample rate, muscle clip and
// bindings. The clip is a fresh one.
bool DescribeClipAnimation(const rapidjson::Value& animation, AnimationClip& clip, const std::string& path,
                           std::string& error);
