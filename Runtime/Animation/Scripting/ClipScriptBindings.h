#pragma once

// The internal calls of the managed AnimationClip and Motion classes (the clip properties and the motion queries).
// Part of the animation module's fourth binding group, which RegisterAnimationInternalCalls registers.
void RegisterClipScriptBindings();
