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
    // Pauses the video textures before the objects of replaced scenes are destroyed.
    virtual void VideoTexturesOnUnload() {}
};

// Every slot as (interface type, accessor name): the getter is Get<name>, the setter Set<name>.
#define ORBEL_MODULE_INTERFACE_SLOTS(SLOT)                                                                             \
    SLOT(AnimationStateSyncProvider, AnimationStateSyncProvider)                                                       \
    SLOT(AnimationModuleInterface, AnimationModuleInterface)                                                           \
    SLOT(GIModuleInterface, GIModuleInterface)                                                                         \
    SLOT(IMGUIModuleInterface, IMGUIModuleInterface)                                                                   \
    SLOT(Physics2DModuleInterface, Physics2DModuleInterface)                                                           \
    SLOT(PhysicsModuleInterface, PhysicsModuleInterface)                                                               \
    SLOT(TextRenderingInterface, TextRenderingInterface)                                                               \
    SLOT(RaycastInterface, RaycastInterface)                                                                           \
    SLOT(TerrainModuleInterface, TerrainModuleInterface)                                                               \
    SLOT(TerrainPhysicsInterface, TerrainPhysicsInterface)                                                             \
    SLOT(AudioModuleInterface, AudioModuleInterface)                                                                   \
    SLOT(OcclusionModuleInterface, OcclusionModuleInterface)                                                           \
    SLOT(ClusterRendererInterface, ClusterRendererInterface)                                                           \
    SLOT(ParticlesModuleInterface, ParticlesModuleInterface)                                                           \
    SLOT(VRDevice, VRModuleInterface)

#define ORBEL_DECLARE_MODULE_INTERFACE_SLOT(Type, Name)                                                                \
    Type* Get##Name();                                                                                                 \
    void Set##Name(Type* moduleInterface);
ORBEL_MODULE_INTERFACE_SLOTS(ORBEL_DECLARE_MODULE_INTERFACE_SLOT)
#undef ORBEL_DECLARE_MODULE_INTERFACE_SLOT

constexpr int kModuleInterfaceSlotCount = 15;

// False without the audio module, else whether it reports any output driver.
bool HasAudioOutputDrivers();
