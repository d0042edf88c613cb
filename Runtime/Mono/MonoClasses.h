#pragma once

// Records the class callbacks of the scripting runtime's classes (TextAsset, MonoScript, MonoBehaviour,
// MonoManager) beside the others; call before RegisterAllClasses.
void RegisterMonoClassCallbacks();
