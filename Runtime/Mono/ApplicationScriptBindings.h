#pragma once

#include "Runtime/Mono/MonoTypes.h"

class AsyncOperation;

// Families of the core table for randomness, sensors, the application, asynchronous operations and scenes.
void RegisterRandomBindings();
// The sensor members of the input family (fixed answers: this player has no motion sensors, compass or location
// service). The input manager's members live in the player shell, which adds them (RegisterInputBindings).
void RegisterInputSensorBindings();
void RegisterApplicationBindings();
void RegisterAsyncOperationBindings();
void RegisterSceneBindings();
void RegisterSceneManagerBindings();
// The value-owning classes stored in script fields: RectOffset (of the GUI element family), Gradient, and the first
// members of the math family's AnimationCurve.
void RegisterRectOffsetBindings();
// Whether RectOffset.Init made the record and its finalizer has not freed it yet.
struct RectOffset;
bool IsLiveScriptRectOffset(const RectOffset* offset);
void RegisterGradientBindings();
void RegisterAnimationCurveBindings();
// SystemInfo's members answered without the graphics device, Profiler and ScriptableObject: the rest of the
// Coroutine family (RegisterCoroutineBindings).
void RegisterSystemInfoProfilerScriptableObjectBindings();
// The math family: Vector3, Quaternion, Matrix4x4, Bounds and Mathf, then AnimationCurve.
void RegisterMathBindings();

// A new managed AsyncOperation (no constructor run) that takes over one reference of the operation; its finalizer
// releases it. Null for a null operation (the reference is then released) or without the class.
MonoObject* NewAsyncOperationWrapper(AsyncOperation* operation);
// The same with a class derived from AsyncOperation (a request class); the class must be loaded.
MonoObject* NewAsyncOperationWrapperOfClass(AsyncOperation* operation, MonoClass* klass);
