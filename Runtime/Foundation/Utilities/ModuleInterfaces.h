#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstdint>

// Optional modules publish one interface object each here when they initialise and clear it when they shut down;
// everything else reaches them through the getters and skips the work when a getter answers null. The operations
// inside each interface belong to the module that implements it. Slots are written on the main thread during
// start-up, shutdown or a device change and read from any thread.

class Animation;
class AnimationStateSyncProvider;
class AnimationModuleInterface;
class GIModuleInterface;
class IMGUIModuleInterface;
class Physics2DModuleInterface;
class PhysicsModuleInterface;
class TextRenderingInterface;
class CachedText;
class RaycastInterface;
class TerrainModuleInterface;
class LODGroupRegistry;
class TerrainPhysicsInterface;
struct TerrainColliderLink;
struct CullingNode;
template <typename T> class dynamic_array;
class OcclusionModuleInterface;
class ClusterRendererInterface;
class ParticlesModuleInterface;
class VRDevice;

class Animator;
class AudioClip;
class AudioCustomFilter;
class MonoBehaviour;
class Object;
struct Vector3f;
class MeshGeometryData;
class Matrix4x4f;
class WWW;
class CustomBindingHandler;
struct JobTicket;
namespace AudioKit {
struct Guid;
class DSP;
} // namespace AudioKit

// The audio module's table for the rest of the engine, in dispatch order. The video-texture passes live here
// because movie playback is driven from the audio step of the frame. Operations the module does not override
// answer neutrally.
class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    // The listener pause of scripts, and the player's own pause.
    virtual void SetPaused(bool /*paused*/) {}
    virtual void SetApplicationPaused(bool /*paused*/) {}
    // Each fixed step: listeners, then playing sources.
    virtual void UpdateAudioBehaviours() {}
    // Once per frame, after the late updates.
    virtual void Update() {}
    // Every registered video texture stops, drops its device texture and uploads its image again.
    virtual void StopVideoTextures() {}
    // Every registered video texture clears its updated flag and, while playing, updates its image.
    virtual void UpdateVideoTextures() {}
    // Pauses the video textures before the objects of replaced scenes are destroyed.
    virtual void VideoTexturesOnUnload() {}
    virtual void VideoTexturesHookA() {}
    virtual void VideoTexturesHookB() {}
    // A clip streamed from a download; null when the download's type cannot be streamed.
    virtual AudioClip* CreateStreamedAudioClip(WWW* /*download*/, bool /*stream*/, bool /*compressed*/,
                                               int /*type*/)
    {
        return nullptr;
    }
    // Whether a file extension names a sound type the player can load ("ogg", "wav" and the tracker formats).
    virtual bool IsKnownAudioFileType(const char* /*extension*/) { return false; }
    // A script behaviour's audio filter (its script reads "OnAudioFilterRead"): its DSP, made on first use; the
    // filter made for a behaviour and deleted with it (null is ignored); its DSP if made; a DSP's bypass.
    virtual AudioKit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour& /*behaviour*/) { return nullptr; }
    virtual void DeleteCustomFilter(AudioCustomFilter* /*filter*/) {}
    virtual AudioKit::DSP* GetFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual void SetDSPBypass(AudioKit::DSP* /*dsp*/, bool /*bypass*/) {}
    virtual void ApplyAudioManagerSettings(int /*mode*/) {}
    virtual bool SelectOutputDriverByGUID(const AudioKit::Guid* /*guid*/) { return false; }
    virtual void SetPreferredRecordDriverGUID(const AudioKit::Guid* /*guid*/) {}
    virtual int GetOutputDriverCount() = 0;
};

// The real-time GI run time as the lightmap settings reach it when scenes come and go; absent until the run time
// exists. A scene is named by its handle.
class GIModuleInterface
{
public:
    virtual ~GIModuleInterface() = default;
    // A scene's objects are loaded and its lightmap settings merged or made current.
    virtual void SceneLoaded(int /*sceneHandle*/) {}
    // The merged scene mapping lost a scene: the run time drops what it no longer lists.
    virtual void UpdateScene(const char* /*folderPath*/) {}
};

// The terrain module's table for cameras, physics, navigation and the lightmap settings. A lightmap index is
// renumbered only when it is not reserved (0xFFFE, 0xFFFF). Terrains and heightmaps pass as opaque objects.
class Camera;
class Heightmap;
class Material;
class Mesh;
class AABB;
class PxHeightField;
class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() = default;
    // The physics height field a terrain collider shares, made on first use; null without 3D physics.
    virtual PxHeightField* GetHeightFieldShape(Heightmap& /*heightmap*/) { return nullptr; }
    virtual void GetHeightmapSize(Heightmap& /*heightmap*/, Vector3f& /*size*/) {}
    // Every active terrain in the camera's culling mask prepares and hands its patches to the camera's own list of
    // renderers for this frame; run before that list is culled.
    virtual void CullAllTerrains(Camera& /*camera*/, uint32_t /*cullingMask*/) {}
    // After CullAllTerrains: the tree renderers' culling records and world boxes for the camera, appended.
    virtual void CollectTreeRenderers(Camera& /*camera*/, dynamic_array<CullingNode>& /*records*/,
                                      dynamic_array<AABB>& /*bounds*/)
    {
    }
    // The terrains' own LOD registries for the camera's culling, in the LOD-visibility entries from 1 on of the
    // table of count entries (entry 0 is the renderers' registry); no trees fill none.
    virtual void RegisterTreeLODRegistries(Camera& /*camera*/, LODGroupRegistry** /*table*/, int /*count*/) {}
    // Every terrain renderer gives its device buffers back; they are made again when next drawn.
    virtual void ReleaseGpuBuffers() {}
    // The terrain's base-map material, its world bounds (false when the object is no terrain) and its unit quad.
    virtual Material* GetBaseMapMaterial(Object* /*terrain*/) { return nullptr; }
    virtual bool GetWorldBounds(Object* /*terrain*/, AABB& /*bounds*/) { return false; }
    virtual Mesh* GetQuadMesh(Object* /*terrain*/) { return nullptr; }
    // Every live terrain: indices from the first ones on move by the deltas (a first index of -1 moves none).
    virtual void ShiftLightmapIndices(int /*firstBaked*/, int /*bakedDelta*/, int /*firstRealtime*/,
                                      int /*realtimeDelta*/)
    {
    }
    // The terrains among a freshly loaded scene's objects (an AwakeFromLoadQueue) move by the offsets.
    virtual void OffsetLightmapIndices(void* /*loadedObjects*/, int /*bakedOffset*/, int /*realtimeOffset*/) {}
    // The height of a terrain's heightmap placed at `position` under the world point, plus the position's y; false
    // when the object is not terrain data or the point lies outside it.
    virtual bool SampleHeight(Object* /*terrainData*/, const Vector3f& /*position*/, const Vector3f& /*point*/,
                              float& /*height*/)
    {
        return false;
    }

    // What a terrain collider reads of its terrain data. The heightmap of terrain data; null for any other object.
    virtual Heightmap* GetHeightmap(Object* /*terrainData*/) { return nullptr; }
    // Sample spacing in x and z, the height range in y.
    virtual void GetHeightmapScale(Heightmap& /*heightmap*/, Vector3f& /*scale*/) {}
    // Enters the link at the end of the heightmap's list of colliders; the link leaves it by unlinking itself.
    virtual void LinkTerrainCollider(Heightmap& /*heightmap*/, TerrainColliderLink& /*link*/) {}
    // The tree prototypes' prefabs (loaded when needed; null for a prototype without one) and the placed trees:
    // normalised position, width and height scale and prototype index, as stored.
    virtual int GetTreePrototypeCount(Object* /*terrainData*/) { return 0; }
    virtual Object* GetTreePrototypePrefab(Object* /*terrainData*/, int /*prototype*/) { return nullptr; }
    virtual int GetTreeInstanceCount(Object* /*terrainData*/) { return 0; }
    virtual bool GetTreeInstance(Object* /*terrainData*/, int /*index*/, Vector3f& /*position*/, float& /*widthScale*/,
                                 float& /*heightScale*/, int& /*prototype*/)
    {
        return false;
    }
};

// 3D physics' table for the terrain module, which adds terrain colliders through it without depending on physics.
class Component;
class GameObject;
class TerrainPhysicsInterface
{
public:
    virtual ~TerrainPhysicsInterface() = default;
    // Adds a "TerrainCollider" to the game object and, with terrain data, gives it that data; the new component,
    // null when none could be added.
    virtual Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) = 0;
};

// The text module's table: other modules lay out and measure text through it without linking to fonts. The
// cached-text operations answer nothing until the text module caches laid-out text.
class Font;
class TextRenderingInterface
{
public:
    virtual ~TextRenderingInterface() = default;
    // The cached layout of a text with these settings (font null: the built-in one); null without any font.
    // Good for the current frame only.
    virtual CachedText* GetGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                     float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                     bool pixelCorrect, PackedColor32 color, float pixelGridScale, int fontSize,
                                     int fontStyle) = 0;
    virtual Vector2f GetCursorPosition(const CachedText& text, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndex(const CachedText& text, const Rectf& rect, const Vector2f& point) = 0;
    virtual void FlushCachedTexts() = 0;
    // Leading characters whose advances fit in the width; -1 when one has no advance.
    virtual int GetCharacterCountThatFits(Font& font, const uint16_t* text, int length, float width, int fontSize,
                                          int style) = 0;
};

// The animation module's table for the skinned mesh renderer and for the modules whose properties curves animate.
// The destructor comes last in the table.
class AnimationModuleInterface
{
public:
    // For each bone-name hash (CRC-32 of the bone's path) of an animator without a transform hierarchy, its
    // skeleton node index. Stops at the first hash the skeleton lacks (-1 written there, nothing after it) and
    // reports it; false then, and when there is no skeleton to search.
    virtual bool FindSkeletonIndices(Animator& animator, const uint32_t* nameHashes, int32_t count,
                                     uint16_t* outIndices) = 0;
    // Stores a module's handler of animated properties of one class at its custom binding index.
    virtual void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* binding) = 0;
    // Where the skinned renderer stores the ticket of its job reading the animator's skeleton pose; the animator
    // waits for it before writing the pose again. Null when the animator cannot be reached.
    virtual JobTicket* GetSkinningJobTicket(Animator& animator) = 0;
    // Takes a handler out of its index before its module frees it (a handler stored there since stays).
    virtual void UnregisterCustomBinding(int32_t customType, const CustomBindingHandler* binding) = 0;
    virtual ~AnimationModuleInterface() = default;
};

// One legacy animation state as the legacy networking reads and writes it.
struct AnimationStateSyncRecord
{
    uint8_t enabled;
    float weight;
    float time; // seconds; the state keeps a 64-bit time
};

// How the legacy networking reads and writes the states of a legacy Animation component, addressed by position.
// It has no data; the module allocates it while the legacy animation class is initialised.
class AnimationStateSyncProvider
{
public:
    virtual int32_t GetStateCount(Animation& animation) = 0;
    virtual void ReadStates(Animation& animation, AnimationStateSyncRecord* records, int32_t count) = 0;
    virtual void WriteStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count) = 0;
};

// One skinning request of the skinned mesh renderer against an animator's skeleton pose. The renderer allocates it
// under "TempJobAlloc" and hands it to the skinning hook, which frees it and drops the reference on sharedMesh.
struct SkinMatricesJobData
{
    Animator* animator;
    const uint16_t* skeletonIndices; // per bone, its skeleton node (from FindSkeletonIndices)
    int32_t rootIndex;               // skeleton node of the renderer's root bone
    int32_t boneCount;               // bones, indices and output matrices
    MeshGeometryData* sharedMesh;    // bind poses; one reference owned by the request, or null
    bool rawPose;                    // the skeleton-space pose itself, without root inverse or bind poses
    Matrix4x4f* output;              // boneCount matrices
};

// Run as a job (or directly for one synchronous request) with a SkinMatricesJobData. The renderer owns the hook; the
// animation module fills it while it is initialised. Null means no skinning from a skeleton.
using SkeletonSkinningHook = void (*)(void* skinMatricesJobData);
SkeletonSkinningHook GetSkeletonSkinningHook();
void SetSkeletonSkinningHook(SkeletonSkinningHook hook);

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
