#pragma once

// The internal calls of the managed AvatarBuilder (the animation module's fifth binding group) and of the managed
// Avatar and HumanTrait classes (the sixth), which RegisterAnimationInternalCalls registers.
void RegisterAvatarBuilderScriptBindings();
void RegisterAvatarScriptBindings();
