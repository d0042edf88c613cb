#pragma once

// The internal calls of the managed AnimatorUtility (the hierarchy optimizer, the animation module's third binding
// group) and of the managed AnimatorControllerPlayable (a script's own controller playable, the eleventh).
void RegisterAnimatorUtilityScriptBindings();
void RegisterControllerPlayableScriptBindings();
