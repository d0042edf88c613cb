#pragma once

#include "Runtime/Animation/Assets/AnimationClip.h"

#include <initializer_list>
#include <vector>

// Gives a clip one position curve over [0, length] and events "At" at the given times.
inline AnimationClip& MakeTimedClip(AnimationClip& clip, float length, std::initializer_list<float> events)
{
    Vector3Curve curve;
    curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.curve.AddKey(Keyframe<Vector3f>(length, Vector3f(1, 0, 0)));
    clip.GetPositionCurves().push_back(curve);
    std::vector<AnimationEvent> list;
    for (float time : events) {
        AnimationEvent event;
        event.time = time;
        event.functionName = "At";
        list.push_back(event);
    }
    clip.SetEvents(list);
    return clip;
}
