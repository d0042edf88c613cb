#pragma once

// The internal calls of the managed Animator (and AnimatorClipInfo's clip lookup): the animation module's second
// binding group, which RegisterAnimationInternalCalls registers.
void RegisterAnimatorScriptBindings();
