#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// A script's culling group: its own bounding spheres, sorted by every camera's culling into distance bands and, for
// its target camera, into visible or not (CullingGroupRegistry). Made, changed and destroyed on the main thread.

// A sphere's state byte: bit 7 visible to the target camera, bits 0-6 its distance band.
constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;
constexpr int kMaxCullingGroupBoundingDistances = 127;

// QueryIndices options: bit 0 matches any visibility, bit 1 any band.
enum CullingQueryOptions : int32_t
{
    kCullingQueryNormal = 0,
    kCullingQueryIgnoreVisibility = 1,
    kCullingQueryIgnoreDistance = 2,
};

// What the script hears of one sphere, 8 bytes as the managed side reads them.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t unused[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads 8-byte records");

// A squared bounding distance in all four lanes, for the four-sphere band count.
struct alignas(16) CullingBandThreshold
{
    float lanes[4];
};

class CullingGroup
{
public:
    CullingGroup();
    // Frees both handles (nothing once the runtime has stopped).
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // The managed group that hears the events, kept by a pinned handle.
    void SetManagedObject(MonoObject* object);
    MonoObject* GetManagedObject() const;

    // The script's array of spheres (16 bytes each): elements and length, the array itself pinned while the group
    // refers to it (null elements with length 0 for none). A different array replaces the pin; either way the
    // sphere count becomes the length.
    void SetBoundingSpheres(Sphere* elements, int length, MonoArray* array);
    // Refused with a warning above the array's length, and for a negative count; existing states are kept.
    void SetBoundingSphereCount(int count);
    // Moves the last sphere (its states and its 16 bytes in the script's array) into the index; an index outside the
    // sphere count is refused with an error. A sphere taken in again by a larger count starts with state 0.
    void EraseSwapBack(int index);
    // Up to 127 ascending distances (equal neighbours allowed); anything else is refused with an error and the old
    // thresholds stay.
    void SetBoundingDistances(const float* distances, int count);
    // The matching sphere indices from firstIndex (not negative) on, written into results when given (at most
    // resultLength of them, the scan ending there) and counted.
    int QueryIndices(bool visible, int distanceIndex, int options, int32_t* results, int resultLength,
                     int firstIndex) const;

    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(int instanceID) { m_ReferenceTransform = instanceID; }
    void SetTargetCamera(int instanceID) { m_TargetCamera = instanceID; }

    int GetTargetCamera() const { return m_TargetCamera; }
    int GetReferenceTransform() const { return m_ReferenceTransform; }
    const Vector3f& GetReferencePoint() const { return m_ReferencePoint; }
    int GetSphereCount() const { return m_SphereCount; }
    int GetSphereArrayLength() const { return m_SphereArrayLength; }
    const Sphere* GetSpheres() const { return m_Spheres; }
    int GetThresholdCount() const { return static_cast<int>(m_Thresholds.size()); }
    const CullingBandThreshold* GetThresholds() const { return m_Thresholds.data(); }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }
    // Index below the sphere count.
    uint8_t GetCurrentState(int index) const { return m_CurrentStates[static_cast<size_t>(index)]; }
    uint8_t GetSentState(int index) const { return m_SentStates[static_cast<size_t>(index)]; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }
    uint8_t* GetSentStates() { return m_SentStates.data(); }

    // Position in the registry's enabled list, -1 when disabled; written by the registry only.
    int m_RegistryIndex = -1;
    // Position in the registry's list of every group it made; written by the registry only.
    int m_LiveIndex = -1;
    // Set when the group was destroyed while events were being sent: its memory goes once they are.
    bool m_Destroyed = false;

    // The invariants tests check after each change; reports the first broken one.
    bool Validate() const;

private:
    uint32_t m_ManagedHandle = 0;
    int32_t m_TargetCamera = 0;
    Sphere* m_Spheres = nullptr;
    int32_t m_SphereArrayLength = 0;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentStates;
    dynamic_array<uint8_t> m_SentStates;
    Vector3f m_ReferencePoint;
    int32_t m_ReferenceTransform = 0;
    dynamic_array<CullingBandThreshold> m_Thresholds;
    bool m_LastDistanceInfinite = false;
    uint32_t m_SpheresHandle = 0;
};
