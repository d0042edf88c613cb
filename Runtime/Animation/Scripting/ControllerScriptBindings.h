#pragma once

// The internal call of the managed RuntimeAnimatorController class: the animation module's first binding group,
// which RegisterAnimationInternalCalls registers.
void RegisterControllerScriptBindings();
