#pragma once

// Optional modules publish one interface object each here when they initialise and clear it when they shut down;
// everything else reaches them through the getters and skips the work when a getter answers null. The operations
// inside each interface belong to the module that implements it. Slots are written on the main thread during
// start-up, shutdown or a device change and read from any thread.

class AnimationStateSyncProvider;
class AnimationModuleInterface;
class GIModuleInterface;
class IMGUIModuleInterface;
class Physics2DModuleInterface;
class PhysicsModuleInterface;
class TextRenderingInterface;
class RaycastInterface;
class TerrainModuleInterface;
class TerrainPhysicsInterface;
class OcclusionModuleInterface;
class ClusterRendererInterface;
class ParticlesModuleInterface;
class VRDevice;

// The audio module's interface; the module derives its implementation from this and adds its other operations.
class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    virtual int GetOutputDriverCount() = 0;
};

#define ORBEL_MODULE_INTERFACE_SLOT(Type, Name)                                                                        \
    Type* Get##Name();                                                                                                 \
    void Set##Name(Type* moduleInterface);

ORBEL_MODULE_INTERFACE_SLOT(AnimationStateSyncProvider, AnimationStateSyncProvider)
ORBEL_MODULE_INTERFACE_SLOT(AnimationModuleInterface, AnimationModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(GIModuleInterface, GIModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(IMGUIModuleInterface, IMGUIModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(Physics2DModuleInterface, Physics2DModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(PhysicsModuleInterface, PhysicsModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(TextRenderingInterface, TextRenderingInterface)
ORBEL_MODULE_INTERFACE_SLOT(RaycastInterface, RaycastInterface)
ORBEL_MODULE_INTERFACE_SLOT(TerrainModuleInterface, TerrainModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(TerrainPhysicsInterface, TerrainPhysicsInterface)
ORBEL_MODULE_INTERFACE_SLOT(AudioModuleInterface, AudioModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(OcclusionModuleInterface, OcclusionModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(ClusterRendererInterface, ClusterRendererInterface)
ORBEL_MODULE_INTERFACE_SLOT(ParticlesModuleInterface, ParticlesModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(VRDevice, VRModuleInterface)

#undef ORBEL_MODULE_INTERFACE_SLOT

constexpr int kModuleInterfaceSlotCount = 15;

// False without the audio module, else whether it reports any output driver.
bool HasAudioOutputDrivers();
