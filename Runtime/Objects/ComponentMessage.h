#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <vector>

// A named notification sent to the components of a game object with one parameter of a declared kind. The
// records are constant data; the message ID is written once when the messages are numbered at start-up.

// Parameter types besides class IDs (a class ID below 100000 means an object of that class, by pointer).
enum MessageParameterType : int
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterScriptArgument = 100003, // prepared by the sender, carried in MessageData::scriptArgument
    kMessageParameterCollision = 100004,
    kMessageParameterVelocityChange = 100005, // pointer to a Vector3f
    kMessageParameterAnimatorMove = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerFlag = 100009,
    kMessageParameterCollider2DUpdate = 100010,
};

enum MessageOptions : int
{
    kMessageScriptsMayHandle = 1,   // delivered to script components through their catch-all handler
    kMessageNotNumbered = 2,        // keeps ID -1: no handler, never sent
    kMessageSkipsDisabledScript = 4 // not delivered to a disabled script component
};

struct ComponentMessage
{
    const char* name;
    const char* scriptParameterClass; // scripting-API type the integer value is handed as, or null
    int messageID;                    // -1 until numbered
    int parameterType;
    int options;
};

// Built by the sender for one send; empty data is (0, 0, 0). Both value words are pointer-sized so that a
// pointer parameter fits whole.
struct MessageData
{
    int parameterType = kMessageParameterNone;
    intptr_t value = 0;
    intptr_t scriptArgument = 0;

    MessageData() = default;
    MessageData(int type, intptr_t data) : parameterType(type), value(data) {}
    template <typename T> static MessageData ForObject(int classID, T* object)
    {
        return MessageData(classID, reinterpret_cast<intptr_t>(object));
    }
    static MessageData ForInt(int32_t data) { return MessageData(kMessageParameterInt, data); }
    static MessageData ForBool(bool data) { return MessageData(kMessageParameterBool, data ? 1 : 0); }

    template <typename T> T* GetObject() const { return reinterpret_cast<T*>(value); }
    int32_t GetInt() const { return static_cast<int32_t>(value); }
    bool GetBool() const { return value != 0; }
};

using MessageRegistrationList = std::vector<ComponentMessage*, stl_allocator<ComponentMessage*, kMemPermanent>>;

// The global list of every declared message; made on first use with the 71 built-in ones first, in their
// declaration order.
MessageRegistrationList& GetMessageRegistrationList();
// Start-up entry of the list: makes it (with the built-in messages) when it does not exist; the destroy entry
// frees it again.
void RegisterBuiltinMessages();
void ReleaseMessageRegistrationList();

constexpr int kBuiltinMessageCount = 71;

// The built-in messages.
extern ComponentMessage kOnTriggerEnter;
extern ComponentMessage kOnTriggerExit;
extern ComponentMessage kOnTriggerStay;
extern ComponentMessage kOnCollisionEnter;
extern ComponentMessage kOnCollisionExit;
extern ComponentMessage kOnCollisionStay;
extern ComponentMessage kOnCollisionEnter2D;
extern ComponentMessage kOnCollisionExit2D;
extern ComponentMessage kOnCollisionStay2D;
extern ComponentMessage kOnTriggerEnter2D;
extern ComponentMessage kOnTriggerExit2D;
extern ComponentMessage kOnTriggerStay2D;
extern ComponentMessage kOnJointBreak2D;
extern ComponentMessage kOnJointBreak;
extern ComponentMessage kOnTransformChanged;
extern ComponentMessage kOnBeforeTransformParentChanged;
extern ComponentMessage kOnTransformParentChanged;
extern ComponentMessage kOnTransformChildrenChanged;
extern ComponentMessage kOnParticleCollision;
extern ComponentMessage kOnDidModifyMeshValidity;
extern ComponentMessage kOnDidModifyMeshDelete;
extern ComponentMessage kOnDidModifyMeshBounds;
extern ComponentMessage kOnDidModifyMesh;
extern ComponentMessage kOnLayersChanged;
extern ComponentMessage kOnDestroyedComponent;
extern ComponentMessage kOnDidAddComponent;
extern ComponentMessage kOnDidRemoveComponent;
extern ComponentMessage kOnBecameVisible;
extern ComponentMessage kOnBecameInvisible;
extern ComponentMessage kOnWillRenderObject;
extern ComponentMessage kOnPreCull;
extern ComponentMessage kOnPostRender;
extern ComponentMessage kOnPreRender;
extern ComponentMessage kOnControllerColliderHit;
extern ComponentMessage kOnAnimatorMove;
extern ComponentMessage kOnAnimatorMoveBuiltin;
extern ComponentMessage kOnAnimatorIK;
extern ComponentMessage kForceRecreateCollider;
extern ComponentMessage kOnServerInitialized;
extern ComponentMessage kOnPlayerConnected;
extern ComponentMessage kOnConnectedToServer;
extern ComponentMessage kOnPlayerDisconnected;
extern ComponentMessage kOnDisconnectedFromServer;
extern ComponentMessage kOnFailedToConnect;
extern ComponentMessage kOnFailedToConnectToMasterServer;
extern ComponentMessage kOnDisconnectedFromMasterServer;
extern ComponentMessage kOnMasterServerEvent;
extern ComponentMessage kOnLevelWasLoaded;
extern ComponentMessage kOnApplicationPause;
extern ComponentMessage kOnApplicationFocus;
extern ComponentMessage kOnApplicationQuit;
extern ComponentMessage kOnTerrainChanged;
extern ComponentMessage kOnDidModifyAnimatorController;
extern ComponentMessage kOnDidModifyMotion;
extern ComponentMessage kOnDidDeleteMotion;
extern ComponentMessage kOnDidVelocityChange;
extern ComponentMessage kOnDidModifyAvatar;
extern ComponentMessage kOnRectTransformRemoved;
extern ComponentMessage kOnDidModifyAudioMixer;
extern ComponentMessage kOnChangeAudioMixerFloat;
extern ComponentMessage kOnChangeAudioMixerMute;
extern ComponentMessage kOnChangeAudioMixerSolo;
extern ComponentMessage kOnChangeAudioMixerBypassGroupEffects;
extern ComponentMessage kOnChangeAudioMixerBypassSingleEffect;
extern ComponentMessage kOnRectTransformDimensionsChange;
extern ComponentMessage kOnMovieEvent;
extern ComponentMessage kOnCanvasGroupChanged;
extern ComponentMessage kOnCanvasHierarchyChanged;
extern ComponentMessage kOnDidDeleteBillboard;
extern ComponentMessage kOnDidModifyBillboardBounds;
extern ComponentMessage kOnUpdateCollider2D;
