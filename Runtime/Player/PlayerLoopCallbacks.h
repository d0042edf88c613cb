#pragma once

// The per-frame hooks of optional modules, filled by their initialisers; an empty hook is skipped. The two
// display hooks take the display index.
struct PlayerLoopCallbacks
{
    using Hook = void (*)();
    using DisplayHook = void (*)(int displayIndex);

    Hook ClusterInputPoll = nullptr;
    Hook ClusterInputEarlyUpdate = nullptr;
    Hook VREarlyUpdate = nullptr;
    Hook CloudServicesEarlyUpdate = nullptr;
    Hook SharedScreenEarlyUpdate = nullptr;
    Hook WebRequestEarlyUpdate = nullptr;
    Hook TextEarlyUpdate = nullptr;
    Hook CanvasUpdate = nullptr;
    Hook PhysicsTimeStoppedUpdate = nullptr;
    Hook DirectorPreFixedUpdate = nullptr;
    Hook DirectorFixedUpdate = nullptr;
    Hook PhysicsFirstFixedUpdate = nullptr;
    Hook DirectorAfterFixedBehaviours = nullptr;
    Hook LegacyAnimationUpdate = nullptr;
    Hook VRFixedUpdate = nullptr;
    Hook PhysicsFixedUpdate = nullptr;
    Hook Physics2DFixedUpdate = nullptr;
    Hook DirectorPostFixedUpdate = nullptr;
    Hook PhysicsPostFixedUpdate = nullptr;
    Hook Physics2DPostFixedUpdate = nullptr;
    Hook IMGUIInputUpdate = nullptr;
    Hook NavigationPreUpdate = nullptr;
    Hook WindPreUpdate = nullptr;
    Hook DirectorUpdate = nullptr;
    Hook NavigationPostUpdate = nullptr;
    Hook DirectorAnimationPreUpdate = nullptr;
    Hook DirectorAnimationPostUpdate = nullptr;
    Hook TransportUpdate = nullptr;
    Hook ParticlesPreLateUpdate = nullptr;
    Hook VRLateUpdate = nullptr;
    Hook VRPostLateUpdate = nullptr;
    Hook DirectorLateUpdate = nullptr;
    Hook CanvasLateUpdate = nullptr;
    Hook CanvasPostLateUpdate = nullptr;
    Hook LegacyParticlesUpdate = nullptr;
    Hook PhysicsPreRender = nullptr;
    Hook ParticlesPreRender = nullptr;
    Hook GlobalIlluminationUpdate = nullptr;
    Hook DirectorPreRender = nullptr;
    Hook CanvasPreRender = nullptr;
    Hook CanvasPreRenderLate = nullptr;
    DisplayHook CanvasRenderDisplay = nullptr;
    DisplayHook IMGUIRenderDisplay = nullptr;
    Hook VREndOfFrame = nullptr;
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();
