#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstdint>

// Record index of a controller blob's array of records.
template <typename T> const T& BlobRecordAt(const OffsetPtr<OffsetPtr<T>>& array, uint32_t index)
{
    return *array.Get()[index].Get();
}

// The sample's gate controller as a description's "controller" member, with a parameter of every type and a
// second layer whose transitions test the others: clips at path IDs 3 (GateDown) and 4 (GateRaise).
inline constexpr const char* kGateControllerMember = R"({
  "parameters": [ { "name": "Raise", "type": "bool", "default": false },
                  { "name": "Height", "type": "float", "default": 1.5 },
                  { "name": "Count", "type": "int", "default": -3 },
                  { "name": "Knock", "type": "trigger" } ],
  "layers": [
    { "name": "Base Layer",
      "states": [ { "name": "Down", "clip": { "m_FileID": 0, "m_PathID": 3 }, "loop": true },
                  { "name": "Up", "clip": { "m_FileID": 0, "m_PathID": 4 }, "speed": 2 } ],
      "transitions": [ { "from": "Down", "to": "Up", "duration": 0,
                         "conditions": [ { "parameter": "Raise", "mode": 1 } ] } ] },
    { "name": "Knocks",
      "states": [ { "name": "Idle" }, { "name": "Shake", "clip": { "m_PathID": 4 } } ],
      "defaultState": "Shake",
      "transitions": [ { "from": "Shake", "to": "Idle", "duration": 0.25, "exitTime": 0.75,
                         "conditions": [ { "parameter": "Height", "mode": 3, "threshold": 2 },
                                         { "parameter": "Count", "mode": 7, "threshold": 4 },
                                         { "mode": 5 } ] },
                       { "from": "Idle", "to": "Shake", "conditions": [ { "parameter": "Knock", "mode": 1 } ] } ] } ] })";
