#pragma once
// What the particle fuzz programs that draw share: the class callbacks they need, object making, and the recording
// device (its log off) with a camera ten units behind the origin looking at it.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

inline void RegisterParticleRenderClasses()
{
    RegisterMeshClassCallbacks();
    RegisterParticlesClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
}

template <typename T> T* MakeFuzzObject()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

struct ParticleRenderStage
{
    RecordingGfxDevice device;
    Camera* camera = nullptr;
};

// Made once the classes are registered; the device becomes the current one and the particle manager starts.
inline ParticleRenderStage* MakeParticleRenderStage()
{
    auto* made = new ParticleRenderStage;
    made->device.logCalls = false;
    SetGfxDevice(&made->device);
    ParticleSystemManager::Initialize();
    GameObject* gameObject = MakeFuzzObject<GameObject>();
    Transform* transform = MakeFuzzObject<Transform>();
    made->camera = MakeFuzzObject<Camera>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(made->camera);
    gameObject->Activate();
    transform->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    // A target of its own gives the camera a view width without a window.
    RenderTexture* target = MakeFuzzObject<RenderTexture>();
    target->SetWidth(200);
    target->SetHeight(100);
    made->camera->SetTargetTexture(target);
    return made;
}
