#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>

template <typename T> class AnimationCurve;

// The audio module's internal calls of its main table: AudioSettings, AudioClip, AudioListener, AudioSource,
// AudioReverbZone, the six filters and Microphone, entered in table order. Registered from the module's
// internal-call step.
void RegisterAudioScriptBindings();
// The main table's managed names in order (count of them in `count`).
const char* const* GetAudioScriptBindingNames(size_t& count);

// What the binding files share.
namespace AudioBindings {
// Reports through the log with no file and a line of the binding file; mode 1 error, 512 warning.
void Report(const char* message, int instanceID, int mode);
void ReportError(const char* message, int instanceID);
void ReportWarning(const char* message, int instanceID);
// The instance ID of a wrapper's native object, 0 when it is gone.
int InstanceIDOf(MonoObject* self);
// A new managed curve owning a copy of the curve (no constructor runs); null without a runtime.
MonoObject* NewManagedCurve(const AnimationCurve<float>& curve);
// The native curve behind a managed curve; null for a null curve or one without its native part.
AnimationCurve<float>* ManagedCurve(MonoObject* curve);
// A managed float array's elements, read and written in place, and its length (none and 0 for a null array).
float* FloatElements(MonoArray* array);
int FloatCount(MonoArray* array);
} // namespace AudioBindings
