#pragma once

#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <cstddef>
#include <cstdint>

// Which static objects can throw a shadow a camera sees, for a directional light. The culler turns the camera
// query's depth page into a receiver map in light space (128 x 128 depths: how far from the light something the
// camera sees lies), and keeps the caster volume (the view volume swept towards the light), the range plane and the
// camera's visible-object set. Receiver depths are truncated and raised by one, caster depths truncated, so a caster
// at a receiver's depth counts as in front of it.

constexpr uint32_t kReceiverMapSize = 128;
constexpr uint32_t kShadowMaxSplits = 8;
constexpr uint32_t kShadowVisibleSetObjects = 58752;
constexpr uint32_t kShadowCasterPlanes = 18; // 6 frustum planes and 12 silhouette edges at most
// Culler option bit: a split mask stops at the first split that contains the box.
constexpr uint32_t kShadowOptionFirstContainingSplit = 0x10;

struct alignas(16) ShadowCasterCuller
{
    float lightRows[16];    // world to light clip: x, y in -1..1, z in 0..1
    float lightColumns[16]; // the same matrix as its x, y, z and translation columns
    float spareMatrix[16];
    float scale64[4];
    float scale128[4];
    float scale65534[4];
    uint16_t receivers[kReceiverMapSize * kReceiverMapSize];
    PreparedView casterVolume;
    float rangePlane[4];
    uint32_t rangeSignMask[4];
    float eye[3];
    float lightDirection[3]; // as given, not normalised
    uint32_t options;
    int32_t splitCount;
    uint8_t hasReceivers;
    uint8_t hasRangePlane;
    uint8_t hasVisibleSet;
    PreparedView splits[kShadowMaxSplits];
    uint32_t visibleSet[(kShadowVisibleSetObjects + 31) / 32];

    // Prepares each split's view over the whole screen without a margin; false (count kept) when a description
    // is missing.
    bool SetSplits(const OcclusionCamera* const* cameras, int32_t count);
};
static_assert(sizeof(ShadowCasterCuller) <= 53248, "the culler fits the engine's 53248-byte block");

void InitShadowCasterCuller(ShadowCasterCuller* culler);
// The visible-object set, or null when the culler has none.
const uint32_t* CullerVisibleSet(const ShadowCasterCuller* culler);

// Writes max(value, depth) over the light-space rectangle of a box given in light clip coordinates; false when the
// rectangle is empty or the box lies behind the light (maximum z below 0).
bool WriteReceiverRect(ShadowCasterCuller* culler, const float minimum[3], const float maximum[3]);
// A world box through the light matrix, then WriteReceiverRect.
bool AddReceiverBox(ShadowCasterCuller* culler, const float minimum[3], const float maximum[3]);
// Stores the light matrix and writes the camera's visible space, cell by cell of its depth page (16 x 16 cells of
// 4 x 4 pixels, each cut into four slices along its rays), up to maxDepth.
void AddReceiversFromDepthPage(ShadowCasterCuller* culler, const VisibleDepthBuffer* buffer, const float inverse[16],
                               const float light[16], float maxDepth);
// Whether a caster box must be drawn: inside the caster volume and, with the receiver map, in front of a receiver.
bool CasterNeeded(const ShadowCasterCuller* culler, const float minimum[3], const float maximum[3]);
// Without the volume and its bounds test: only the receiver map (true without one).
bool CasterCoversReceiver(const ShadowCasterCuller* culler, const float minimum[3], const float maximum[3]);

// The projection of a light-space box onto x, y in -1..1 and z in 0..1 (the box must not be empty).
void LightOrthoProjection(float out[16], const float minimum[3], const float maximum[3]);
// Corner i meets plane 0 or 1 (bit 2), 2 or 3 (bit 1) and 4 or 5 (bit 0); corners 0 and 1, and 4 and 5, then
// swap places. A corner whose planes do not meet is the origin; false when any is.
bool VolumeCorners(float out[8][3], const float planes[6][4]);
// The planes a caster must be inside: the frustum planes facing away from the light and the planes through the
// silhouette edges along the light direction. Returns the count (at most kShadowCasterPlanes).
int32_t CasterVolumePlanes(const float direction[3], const float planes[6][4], float out[kShadowCasterPlanes][4]);
// Rows: an x axis (the camera's forward without its part along the light), a y axis and the light direction (unit).
void LightViewMatrix(float out[16], const float camera[16], const float direction[3]);
// The light-space box of both the scene box and the frustum, each taken over its eight corners.
void LightSpaceBounds(OcclusionBox& out, const float light[16], const float planes[6][4], const OcclusionBox& scene);

// The set-up for one light and one camera (result null: from the camera description only). Extra boxes are
// receivers that the data does not hold; rangeLimit null is unlimited; split cameras make cascade masks.
// Result 0, 3 (bad splits, light direction or camera matrix; an unbounded camera without a far plane), 6 (no data)
// or 7 (a camera result without a depth page).
int32_t SetupShadowCasterCuller(OcclusionQueryContext* context, const VisibilityResult* result,
                                ShadowCasterCuller* culler, const OcclusionCamera* camera, const float direction[3],
                                const OcclusionBox* boxes, int32_t boxCount, const float* rangeLimit, uint32_t options,
                                const OcclusionCamera* const* splitCameras, int32_t splitCount);
// Initialises the culler in 16-aligned storage and sets it up from the camera result.
int32_t PrepareShadowCasterCuller(OcclusionQueryContext* context, void* storage, const VisibilityResult* result,
                                  const float direction[3], const OcclusionBox* boxes, int32_t boxCount,
                                  const float* rangeLimit, uint32_t options, const OcclusionCamera* const* splitCameras,
                                  int32_t splitCount);

// Lists into output the objects of one job's share that can cast a visible shadow; with a split-mask list, each
// listed object's mask of cascade splits. Result 0, 2 (the output is full: the count is one past its capacity), 3
// (job index out of range, or masks asked for without splits) or 6.
int32_t QueryShadowCasters(OcclusionQueryContext* context, const ShadowCasterCuller* culler, OcclusionIndexList* output,
                           const OcclusionQueryParameters* parameters, int32_t jobIndex, int32_t jobCount,
                           OcclusionIndexList* splitMasks);
