#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

class MonoBehaviour;

// How a native collision becomes the managed object a collision message carries; installed by the 3D and 2D
// physics modules. Without one, collision messages are not delivered to scripts.
using ScriptCollisionConverter = MonoObject* (*)(intptr_t nativeCollision);
void SetScriptCollisionConverters(ScriptCollisionConverter collision3D, ScriptCollisionConverter collision2D);
// The ones installed, so that a module setting its own keeps the other's.
ScriptCollisionConverter GetScriptCollisionConverter3D();
ScriptCollisionConverter GetScriptCollisionConverter2D();

// A boxed primitive converted to the wanted runtime type code: itself when the codes match, int from float or
// double (toward zero), float and double from each other and from int; null otherwise.
MonoObject* ConvertBoxedPrimitive(MonoObject* boxed, int wantedTypeCode);

// What the camera area lends scripts: a behaviour with OnRenderImage becomes an image filter of the camera on its
// game object, one with OnRenderObject joins the camera render list's list. Installed by the camera area;
// without it no camera calls either method.
struct ScriptCameraHooks
{
    // Nothing when the game object has no camera.
    void (*addImageFilter)(MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque) = nullptr;
    void (*removeImageFilter)(MonoBehaviour& behaviour) = nullptr;
    void (*addRenderObject)(MonoBehaviour& behaviour) = nullptr;
    void (*removeRenderObject)(MonoBehaviour& behaviour) = nullptr;
};
void SetScriptCameraHooks(const ScriptCameraHooks& hooks);
const ScriptCameraHooks& GetScriptCameraHooks();
