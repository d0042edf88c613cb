#pragma once

#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Camera;

constexpr int kMaximumLODLevels = 8;
// Renderers' nodes name their group in 16 bits: record indices stay below this.
constexpr int kMaximumLODGroupRecords = 0x10000;
// The array renderers' nodes name (lodArray): this registry's.
constexpr int kRendererLODArray = 0;

enum LODFadeMode
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    // Interpolation inside the finer levels, cross-fades from the first fading level on.
    kLODFadeInterpolate = 2,
};

// Fade settings that are no fade span: float bit patterns that are never positive.
constexpr uint32_t kInterpolateSentinelBits = 0x80000000u;
constexpr uint32_t kAnimatedFirstSentinelBits = 0x80000001u;
constexpr uint32_t kAnimatedLaterSentinelBits = 0x80000003u;

// What the registry reads of a group when it fills the group's record.
struct LODGroupDescription
{
    // Only the first kMaximumLODLevels levels are read.
    int levelCount = 0;
    float screenRelativeHeights[kMaximumLODLevels] = {};
    float fadeTransitionWidths[kMaximumLODLevels] = {};
    int fadeMode = kLODFadeNone;
    bool animateCrossFading = false;
    // The last level draws with exactly one renderer, and that is a billboard renderer.
    bool lastLevelIsOneBillboard = false;
    // The group, as the object of its warnings.
    int instanceID = 0;
};

// The group component behind a record.
class LODGroupOwner
{
public:
    virtual void DescribeLODGroup(LODGroupDescription& description) const = 0;
    // Removing another record moved this group's record to index.
    virtual void OnLODGroupRecordMoved(int index) = 0;

protected:
    ~LODGroupOwner() = default;
};

// One registered group, in world space.
struct LODGroupData
{
    Vector3f worldReferencePoint;
    float worldSize = 0.0f;
    // The largest switch distance; 0 with no levels.
    float maximumDistance = 0.0f;
    int32_t levelCount = 0;
    // Level i is drawn while the camera's relative distance is below its distance (and not below the finer ones').
    float switchDistances[kMaximumLODLevels] = {};
    // Per level: a fade span (positive), none (0) or one of the sentinels.
    float fadeSettings[kMaximumLODLevels] = {};
    LODGroupOwner* owner = nullptr;
    // Non-zero: the mask every camera uses.
    uint32_t forcedMask = 0;
    // No fade setting is a sentinel: selection is by distance and fade spans alone.
    bool distancesOnly = true;
};

// The camera that LOD selection measures from.
struct LODCameraParameters
{
    bool orthographic = false;
    Vector3f position;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

// One camera's result: per record the mask byte (bit i set while level i is drawn) and the fade, the weight of the
// finer of two levels that cross-fade.
struct LODVisibility
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int32_t count = 0;
};

struct LODCameraState
{
    int cameraKey = 0;
    // Real time of the last selection.
    double lastEvaluation = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;

    explicit LODCameraState(int label) : masks(label), fades(label) {}
};

// The process-wide records of the registered LOD groups and each culling camera's masks and fades. Record 0 exists
// from the start, is all zero and belongs to no group (disabled groups name it). Record indices are not stable:
// removing one moves the last into its place. Main thread only.
class LODGroupRegistry
{
public:
    LODGroupRegistry();
    ~LODGroupRegistry();
    LODGroupRegistry(const LODGroupRegistry&) = delete;
    LODGroupRegistry& operator=(const LODGroupRegistry&) = delete;

    // The new record's index; -1 (reported) when the registry holds as many records as nodes can name.
    int AddGroup(LODGroupOwner& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveGroup(int index);
    void UpdateGroup(int index, LODGroupOwner& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetWorldReferencePoint(int index, const Vector3f& worldReferencePoint);
    // 0 ends the forcing.
    void SetForcedMask(int index, uint32_t mask);

    // Selects for the camera when more than a millisecond of real time passed since its last selection; the
    // result stays valid until a record is added or removed, or the camera's state goes.
    LODVisibility EvaluateForCamera(const LODCameraParameters& camera, int cameraKey, float deltaTime, double realTime);
    // Deletes every camera state not evaluated for longer than the cross-fade animation duration.
    void ExpireCameraStates(double realTime);
    void RemoveCamera(int cameraKey);

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    // Kept within 0..kMaximumLODLevels: a level from 8 on draws nothing, as one past the group's levels does.
    void SetMaximumLODLevel(int level);
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    // The caller refuses values that are not above 0.
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

    int GetRecordCount() const { return static_cast<int>(m_Records.size()); }
    const LODGroupData& GetRecord(int index) const { return m_Records[static_cast<size_t>(index)]; }
    int GetCameraStateCount() const { return static_cast<int>(m_CameraStates.size()); }
    // Null when the camera has none.
    const LODCameraState* FindCameraState(int cameraKey) const;

    // Checks the registry's invariants; false (reported) when one is broken.
    bool Validate() const;

private:
    bool IsGroupIndex(int index) const { return index > 0 && index < GetRecordCount(); }
    LODCameraState& FindOrCreateCameraState(int cameraKey);
    void SelectForCamera(LODCameraState& state, const LODCameraParameters& camera, float deltaTime);
    // An all-zero record at the end, in the per-record arrays too.
    void AppendEmptyRecord();
    // Copies the record's fields that every selection reads into the per-record arrays.
    void StoreHotFields(size_t index);
    void ComputeRelativeDistances(const LODCameraParameters& camera, float viewFactor);
    // Clears the mask and fade of every record selected by distance whose largest distance the camera is past, and
    // lists the others for the full selection; returns how many it listed.
    size_t ClearPastRecordsAndListTheRest(uint8_t* masks, float* fades);

    dynamic_array<LODGroupData> m_Records;
    // Per record, what a selection reads of every record, kept apart so that the groups a camera is past cost a few
    // bytes each: the reference point, the largest switch distance and whether distance and fade spans decide it.
    dynamic_array<float> m_PointX;
    dynamic_array<float> m_PointY;
    dynamic_array<float> m_PointZ;
    dynamic_array<float> m_MaximumDistances;
    // All bits set when the record is selected by distance and fade spans alone, 0 otherwise.
    dynamic_array<uint32_t> m_ByDistanceOnly;
    // One selection's relative distances and the records it selects in full.
    dynamic_array<float> m_Distances;
    dynamic_array<int32_t> m_Listed;
    dynamic_array<LODCameraState*> m_CameraStates;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
};

// One record's selection for a camera at relative distance `distance`: the camera's previous mask and fade in, the
// new ones out. The plain form of what EvaluateForCamera does for every record.
void SelectLOD(const LODGroupData& record, float distance, int maximumLevel, float animationStep, uint8_t& mask,
               float& fade);

// The distance scale of the camera: 2 x orthographic size, or 2 tan(half the field of view), over the LOD bias.
float LODViewFactor(const LODCameraParameters& camera, float lodBias);

// The fade value one renderer draws with (its node's lodMask, against its group's mask and fade).
float GetLODFade(int recordIndex, uint32_t rendererLODMask, const uint8_t* masks, const float* fades);

// The registry made at start-up; null before and after.
LODGroupRegistry* GetLODGroupRegistry();
// What the start-up entry does, for programs that run no start-up table: nothing when it already exists.
void CreateProcessLODGroupRegistry();
void DestroyProcessLODGroupRegistry();

// The LOD-visibility arrays a camera's culling consults: the registry at entry 0, the terrain module's after it.
struct LODProviders
{
    LODGroupRegistry* registries[kLODVisibilityArrayCount] = {};
    int count = 0;
};
void CollectLODProviders(Camera& camera, LODProviders& out, bool registryOnly);
