#pragma once

// An Animator component in a data description, the "animator" member of an "Animator" object:
//
// "animator": {
//   "controller": { "m_PathID": 6 },       the controller, a reference as in "fields" (may be marked "missing")
//   "avatar": { "m_PathID": 5 },           the avatar, likewise
//   "cullingMode": 0,                      0 cull nothing, 1 cull write-back, 2 cull everything (stored as given)
//   "updateMode": 0,                       0 normal, 1 animate physics, 2 unscaled time (stored as given)
//   "applyRootMotion": false,
//   "linearVelocityBlending": false,
//   "hasTransformHierarchy": true,
//   "allowConstantClipSamplingOptimization": true,
//   "animatePhysics": true                 stores the older layout (version 2): this boolean in place of the
//                                          update mode; needs type trees, and every Animator of the file then
//                                          stores that layout
// }
//
// Members not given keep the component's defaults; the stored fields they set may not be given in "fields" too.
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

class Animator;

struct DescribedAnimatorForm
{
    bool olderLayout = false; // "animatePhysics" was given
    bool animatePhysics = false;
};

// Reads the "animator" member (path names it in errors) and adds its stored fields to fields (a JSON object).
bool DescribeAnimatorFields(const rapidjson::Value& animator, const rapidjson::Value* given, rapidjson::Value& fields,
                            rapidjson::Document::AllocatorType& allocator, DescribedAnimatorForm& form,
                            const std::string& path, std::string& error);

// The Animator's version-2 layout, with the conversion of its current data (either byte order) into it.
bool AnimatorOlderLayout(Animator& animator, bool animatePhysics, StoredLayout& layout, std::string& error);
