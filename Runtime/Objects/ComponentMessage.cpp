#include "Runtime/Objects/ComponentMessage.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <new>

ComponentMessage kOnTriggerEnter = {"OnTriggerEnter", nullptr, -1, 56, 1}; // Collider
ComponentMessage kOnTriggerExit = {"OnTriggerExit", nullptr, -1, 56, 1};   // Collider
ComponentMessage kOnTriggerStay = {"OnTriggerStay", nullptr, -1, 56, 1};   // Collider
ComponentMessage kOnCollisionEnter = {"OnCollisionEnter", nullptr, -1, kMessageParameterCollision, 1};
ComponentMessage kOnCollisionExit = {"OnCollisionExit", nullptr, -1, kMessageParameterCollision, 1};
ComponentMessage kOnCollisionStay = {"OnCollisionStay", nullptr, -1, kMessageParameterCollision, 1};
ComponentMessage kOnCollisionEnter2D = {"OnCollisionEnter2D", nullptr, -1, kMessageParameterCollision2D, 1};
ComponentMessage kOnCollisionExit2D = {"OnCollisionExit2D", nullptr, -1, kMessageParameterCollision2D, 1};
ComponentMessage kOnCollisionStay2D = {"OnCollisionStay2D", nullptr, -1, kMessageParameterCollision2D, 1};
ComponentMessage kOnTriggerEnter2D = {"OnTriggerEnter2D", nullptr, -1, 53, 1}; // Collider2D
ComponentMessage kOnTriggerExit2D = {"OnTriggerExit2D", nullptr, -1, 53, 1};   // Collider2D
ComponentMessage kOnTriggerStay2D = {"OnTriggerStay2D", nullptr, -1, 53, 1};   // Collider2D
ComponentMessage kOnJointBreak2D = {"OnJointBreak2D", nullptr, -1, 230, 1};    // Joint2D
ComponentMessage kOnJointBreak = {"OnJointBreak", nullptr, -1, kMessageParameterFloat, 1};
ComponentMessage kOnTransformChanged = {"OnTransformChanged", nullptr, -1, kMessageParameterInt, 0};
ComponentMessage kOnBeforeTransformParentChanged = {"OnBeforeTransformParentChanged", nullptr, -1, 0, 1};
ComponentMessage kOnTransformParentChanged = {"OnTransformParentChanged", nullptr, -1, 0, 1};
ComponentMessage kOnTransformChildrenChanged = {"OnTransformChildrenChanged", nullptr, -1, 0, 1};
ComponentMessage kOnParticleCollision = {"OnParticleCollision", nullptr, -1, 1, 1}; // GameObject
ComponentMessage kOnDidModifyMeshValidity = {"OnDidModifyMeshValidity", nullptr, -1, 0, 0};
ComponentMessage kOnDidModifyMeshDelete = {"OnDidModifyMeshDelete", nullptr, -1, 43, 0}; // Mesh
ComponentMessage kOnDidModifyMeshBounds = {"OnDidModifyMeshBounds", nullptr, -1, 0, 0};
ComponentMessage kOnDidModifyMesh = {"OnDidModifyMesh", nullptr, -1, 0, 0};
ComponentMessage kOnLayersChanged = {"OnLayersChanged", nullptr, -1, 0, 0};
ComponentMessage kOnDestroyedComponent = {"OnDestroyedComponent", nullptr, -1, 0, 2};
ComponentMessage kOnDidAddComponent = {"OnDidAddComponent", nullptr, -1, 2, 0};       // Component
ComponentMessage kOnDidRemoveComponent = {"OnDidRemoveComponent", nullptr, -1, 2, 0}; // Component
ComponentMessage kOnBecameVisible = {"OnBecameVisible", nullptr, -1, 0, 1};
ComponentMessage kOnBecameInvisible = {"OnBecameInvisible", nullptr, -1, 0, 1};
ComponentMessage kOnWillRenderObject = {"OnWillRenderObject", nullptr, -1, 0, 5};
ComponentMessage kOnPreCull = {"OnPreCull", nullptr, -1, 0, 5};
ComponentMessage kOnPostRender = {"OnPostRender", nullptr, -1, 0, 5};
ComponentMessage kOnPreRender = {"OnPreRender", nullptr, -1, 0, 5};
ComponentMessage kOnControllerColliderHit = {"OnControllerColliderHit", nullptr, -1, kMessageParameterScriptArgument,
                                             1};
ComponentMessage kOnAnimatorMove = {"OnAnimatorMove", nullptr, -1, 0, 5};
ComponentMessage kOnAnimatorMoveBuiltin = {"OnAnimatorMoveBuiltin", nullptr, -1, kMessageParameterAnimatorMove, 0};
ComponentMessage kOnAnimatorIK = {"OnAnimatorIK", nullptr, -1, kMessageParameterInt, 5};
ComponentMessage kForceRecreateCollider = {"ForceRecreateCollider", nullptr, -1, 0, 0};
ComponentMessage kOnServerInitialized = {"OnServerInitialized", "NetworkPlayer", -1, kMessageParameterInt, 1};
ComponentMessage kOnPlayerConnected = {"OnPlayerConnected", "NetworkPlayer", -1, kMessageParameterInt, 1};
ComponentMessage kOnConnectedToServer = {"OnConnectedToServer", nullptr, -1, 0, 1};
ComponentMessage kOnPlayerDisconnected = {"OnPlayerDisconnected", "NetworkPlayer", -1, kMessageParameterInt, 1};
ComponentMessage kOnDisconnectedFromServer = {"OnDisconnectedFromServer", "NetworkDisconnection", -1,
                                              kMessageParameterInt, 1};
ComponentMessage kOnFailedToConnect = {"OnFailedToConnect", "NetworkConnectionError", -1, kMessageParameterInt, 1};
ComponentMessage kOnFailedToConnectToMasterServer = {"OnFailedToConnectToMasterServer", "NetworkConnectionError", -1,
                                                     kMessageParameterInt, 1};
ComponentMessage kOnDisconnectedFromMasterServer = {"OnDisconnectedFromMasterServer", "NetworkDisconnection", -1,
                                                    kMessageParameterInt, 1};
ComponentMessage kOnMasterServerEvent = {"OnMasterServerEvent", "MasterServerEvent", -1, kMessageParameterInt, 1};
ComponentMessage kOnLevelWasLoaded = {"OnLevelWasLoaded", nullptr, -1, kMessageParameterInt, 1};
ComponentMessage kOnApplicationPause = {"OnApplicationPause", nullptr, -1, kMessageParameterBool, 1};
ComponentMessage kOnApplicationFocus = {"OnApplicationFocus", nullptr, -1, kMessageParameterBool, 1};
ComponentMessage kOnApplicationQuit = {"OnApplicationQuit", nullptr, -1, 0, 1};
ComponentMessage kOnTerrainChanged = {"OnTerrainChanged", "TerrainChangedFlags", -1, kMessageParameterInt, 1};
ComponentMessage kOnDidModifyAnimatorController = {"OnDidModifyAnimatorController", nullptr, -1, 0, 0};
ComponentMessage kOnDidModifyMotion = {"OnDidModifyMotion", nullptr, -1, 0, 0};
ComponentMessage kOnDidDeleteMotion = {"OnDidDeleteMotion", nullptr, -1, 0, 0};
ComponentMessage kOnDidVelocityChange = {"OnDidVelocityChange", nullptr, -1, kMessageParameterVelocityChange, 4};
ComponentMessage kOnDidModifyAvatar = {"OnDidModifyAvatar", nullptr, -1, 0, 0};
ComponentMessage kOnRectTransformRemoved = {"OnRectTransformRemoved", nullptr, -1, 0, 1};
ComponentMessage kOnDidModifyAudioMixer = {"OnDidModifyAudioMixer", nullptr, -1, 0, 0};
ComponentMessage kOnChangeAudioMixerFloat = {"OnChangeAudioMixerFloat", nullptr, -1, kMessageParameterAudioMixerFloat,
                                             0};
ComponentMessage kOnChangeAudioMixerMute = {"OnChangeAudioMixerMute", nullptr, -1, kMessageParameterAudioMixerFlag, 0};
ComponentMessage kOnChangeAudioMixerSolo = {"OnChangeAudioMixerSolo", nullptr, -1, kMessageParameterAudioMixerFlag, 0};
ComponentMessage kOnChangeAudioMixerBypassGroupEffects = {"OnChangeAudioMixerBypassGroupEffects", nullptr, -1,
                                                          kMessageParameterAudioMixerFlag, 0};
ComponentMessage kOnChangeAudioMixerBypassSingleEffect = {"OnChangeAudioMixerBypassSingleEffect", nullptr, -1,
                                                          kMessageParameterAudioMixerFlag, 0};
ComponentMessage kOnRectTransformDimensionsChange = {"OnRectTransformDimensionsChange", nullptr, -1, 0, 1};
ComponentMessage kOnMovieEvent = {"OnMovieEvent", nullptr, -1, kMessageParameterInt, 1};
ComponentMessage kOnCanvasGroupChanged = {"OnCanvasGroupChanged", nullptr, -1, 0, 1};
ComponentMessage kOnCanvasHierarchyChanged = {"OnCanvasHierarchyChanged", nullptr, -1, 0, 1};
ComponentMessage kOnDidDeleteBillboard = {"OnDidDeleteBillboard", nullptr, -1, 226, 0};             // BillboardAsset
ComponentMessage kOnDidModifyBillboardBounds = {"OnDidModifyBillboardBounds", nullptr, -1, 226, 0}; // BillboardAsset
ComponentMessage kOnUpdateCollider2D = {"OnUpdateCollider2D", nullptr, -1, kMessageParameterCollider2DUpdate, 0};

namespace {
MessageRegistrationList* g_MessageRegistrationList = nullptr;

ComponentMessage* const kBuiltinMessages[kBuiltinMessageCount] = {
    &kOnTriggerEnter,
    &kOnTriggerExit,
    &kOnTriggerStay,
    &kOnCollisionEnter,
    &kOnCollisionExit,
    &kOnCollisionStay,
    &kOnCollisionEnter2D,
    &kOnCollisionExit2D,
    &kOnCollisionStay2D,
    &kOnTriggerEnter2D,
    &kOnTriggerExit2D,
    &kOnTriggerStay2D,
    &kOnJointBreak2D,
    &kOnJointBreak,
    &kOnTransformChanged,
    &kOnBeforeTransformParentChanged,
    &kOnTransformParentChanged,
    &kOnTransformChildrenChanged,
    &kOnParticleCollision,
    &kOnDidModifyMeshValidity,
    &kOnDidModifyMeshDelete,
    &kOnDidModifyMeshBounds,
    &kOnDidModifyMesh,
    &kOnLayersChanged,
    &kOnDestroyedComponent,
    &kOnDidAddComponent,
    &kOnDidRemoveComponent,
    &kOnBecameVisible,
    &kOnBecameInvisible,
    &kOnWillRenderObject,
    &kOnPreCull,
    &kOnPostRender,
    &kOnPreRender,
    &kOnControllerColliderHit,
    &kOnAnimatorMove,
    &kOnAnimatorMoveBuiltin,
    &kOnAnimatorIK,
    &kForceRecreateCollider,
    &kOnServerInitialized,
    &kOnPlayerConnected,
    &kOnConnectedToServer,
    &kOnPlayerDisconnected,
    &kOnDisconnectedFromServer,
    &kOnFailedToConnect,
    &kOnFailedToConnectToMasterServer,
    &kOnDisconnectedFromMasterServer,
    &kOnMasterServerEvent,
    &kOnLevelWasLoaded,
    &kOnApplicationPause,
    &kOnApplicationFocus,
    &kOnApplicationQuit,
    &kOnTerrainChanged,
    &kOnDidModifyAnimatorController,
    &kOnDidModifyMotion,
    &kOnDidDeleteMotion,
    &kOnDidVelocityChange,
    &kOnDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kOnDidModifyAudioMixer,
    &kOnChangeAudioMixerFloat,
    &kOnChangeAudioMixerMute,
    &kOnChangeAudioMixerSolo,
    &kOnChangeAudioMixerBypassGroupEffects,
    &kOnChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kOnMovieEvent,
    &kOnCanvasGroupChanged,
    &kOnCanvasHierarchyChanged,
    &kOnDidDeleteBillboard,
    &kOnDidModifyBillboardBounds,
    &kOnUpdateCollider2D,
};
} // namespace

MessageRegistrationList& GetMessageRegistrationList()
{
    if (!g_MessageRegistrationList) {
        g_MessageRegistrationList = NewWithLabel<MessageRegistrationList>(kMemPermanent);
        g_MessageRegistrationList->insert(g_MessageRegistrationList->end(), std::begin(kBuiltinMessages),
                                         std::end(kBuiltinMessages));
    }
    return *g_MessageRegistrationList;
}

void RegisterBuiltinMessages()
{
    GetMessageRegistrationList();
}

void ReleaseMessageRegistrationList()
{
    DeleteWithLabel(g_MessageRegistrationList, kMemPermanent);
    g_MessageRegistrationList = nullptr;
}
