#pragma once

// The animation module's entry points. The module's registration routine (run once by ModuleCallbacks) adds the
// initialise and clean-up steps and the script bindings; the class routine joins the engine's class registration.
void RegisterAnimationClasses();
void RegisterAnimationInternalCalls();
// Publishes the module interface and fills the skinned renderer's skeleton hook; clean-up withdraws both.
void InitializeAnimationModule();
void CleanupAnimationModule();
