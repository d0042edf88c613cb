#pragma once

// A clip and a controller over it, baked by the data writer from their descriptions, for the Animator benchmarks.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Objects/Object.h"
#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/JsonDocument.h"

#include <cstdio>
#include <string>

// The controller description's clip reference with m_PathID 1 is the clip. Null, the error printed, when either does
// not bake; the clip goes to clipOut when given.
inline AnimatorController* BakeClipAndController(const std::string& clipText, const char* controllerText,
                                                 const char* clipName, const char* controllerName,
                                                 AnimationClip** clipOut = nullptr)
{
    rapidjson::Document clipDescription;
    rapidjson::Document controllerDescription;
    std::string error;
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    clip->SetName(clipName);
    if (!ParseDescriptionJson(clipText, clipDescription, error) ||
        !DescribeClipAnimation(clipDescription, *clip, "animation.", error)) {
        std::fprintf(stderr, "clip: %s\n", error.c_str());
        return nullptr;
    }
    clip->AwakeAfterLoad(0);
    auto* controller = static_cast<AnimatorController*>(
        ProduceObject(AnimatorController::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    controller->SetName(controllerName);
    const int clipID = clip->GetInstanceID();
    const auto clips = [clipID](int64_t pathID) { return pathID == 1 ? clipID : 0; };
    if (!ParseDescriptionJson(controllerText, controllerDescription, error) ||
        !DescribeController(controllerDescription, *controller, clips, "controller.", error)) {
        std::fprintf(stderr, "controller: %s\n", error.c_str());
        return nullptr;
    }
    controller->AwakeAfterLoad(0);
    if (clipOut)
        *clipOut = clip;
    return controller;
}
