#pragma once

#include "Runtime/Occlusion/OcclusionCoverage.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionKdWalker.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>

// The state a camera query's traversal works in, taken from its scope's arena: the portal traversal's cell slots,
// its ordered walk over the tile list, the face table and the full-screen coverage; the ray traversal's visited
// cells and ray steps. Building answers null (result 2, nothing written) when the arena has no room; releasing
// rewinds the arena to the record and restores the views it opened, latest first.

// What a caller may pass to shape distances: null means the eye, a scale of 1 and no minimum area.
struct OcclusionQueryParameters
{
    float position[3];
    float distanceScale; // 0 or less counts as 1
    uint8_t useReference;
    float minimumArea;
};

constexpr int32_t kOcclusionResultOutside = 5;
constexpr int32_t kOcclusionResultMissingState = 7;

constexpr uint32_t kTraversalSlotCount = 1024;
constexpr uint32_t kTraversalTileListEntries = 4096;

// Tile list entries: bits 0-13 the lower child's entry (the upper child's follows it), bit 14 pending cells below,
// bit 15 an inner node. An entry whose bits 0-14 are 0 is empty.
constexpr uint16_t kTileEntryChildMask = 0x3FFF;
constexpr uint16_t kTileEntryPending = 0x4000;
constexpr uint16_t kTileEntryInner = 0x8000;

// Cell map entries of the current tile: bits 0-13 the slot, bits 14-15 the state.
constexpr uint16_t kCellMapSlotMask = 0x3FFF;
constexpr uint16_t kCellStateMask = 0xC000;
constexpr uint16_t kCellFinished = 0x4000;
constexpr uint16_t kCellQueued = 0x8000;
constexpr uint16_t kCellSetAside = 0xC000;

// Query counters of cell processing (reported ones have names in QueryStatistic).
constexpr QueryStatistic kStatObjectsTested = QueryStatistic(7);
constexpr QueryStatistic kStatObjectsVisible = QueryStatistic(8);
constexpr QueryStatistic kStatObjectsOutsidePlanes = QueryStatistic(9);
constexpr QueryStatistic kStatObjectsOutsideRange = QueryStatistic(10);
constexpr QueryStatistic kStatObjectsBelowArea = QueryStatistic(12);

// Query option bits this code reads.
constexpr uint32_t kQueryFlagNearRectangle = 0x2;
constexpr uint32_t kQueryFlagDrawStartCells = 0x10;
constexpr uint32_t kQueryFlagDrawPortals = 0x20;
constexpr uint32_t kQueryFlagDrawObjects = 0x80;

struct CellSlot
{
    uint16_t next;
    uint16_t previous;
    uint16_t key;
    uint16_t flags;
    CoverageRect rect;
};

// A path recorded by TilePathNode: the entries it moved away from that carried no pending mark, then the answer.
constexpr uint32_t kTilePathEntries = 64;

struct TileOrderWalker
{
    QueryScope* scope;
    float queryPoint[3];
    KdTree tree;
    uint32_t* nodeBits; // one bit per tile-tree node
    uint16_t* nodeTable;
    uint32_t nodeTableSize;
    KdWalker stack;
    int32_t lastTile;
    uint16_t path[kTilePathEntries + 1];
    uint32_t pathCount;
    uint8_t directionPositive[3];
    uint8_t orderByPoint;
};

// The query volume of the tile search: 0 a box, 1 the near quadrilateral, 2 the eye; other kinds match everything.
struct OcclusionQueryVolume
{
    int32_t kind;
    OcclusionBox box;
    float quad[4][3];
    float point[3];
};

struct PortalTraversal
{
    QueryScope* scope;
    const PreparedView* view;
    const OcclusionData* data;
    float lodScale;
    float distanceScale; // s; the squared form in four lanes below
    float distanceScale2[4];
    float minimumArea;
    float reference[4];
    OcclusionArrayView objectBounds;
    OcclusionArrayView objectRecords;
    TileOrderWalker walker;

    CellSlot* slots;
    uint32_t slotCount;
    uint16_t freeHead;
    uint16_t finishedHead;
    uint16_t rootSlot;
    uint16_t activeCount;
    uint16_t* pendingHeads; // per tile list entry
    uint16_t* cellMap;      // kOcclusionMaxTileCells entries
    uint32_t* collectedTiles;
    uint32_t collectedTileBits;
    uint32_t tileListNext; // the next free tile list entry

    int32_t currentTile;
    const uint8_t* tile;
    const uint8_t* tileCells;
    const uint8_t* tilePortals;
    uint32_t tileCellCount;
    OcclusionArrayView tileCellView;
    bool tileCellViewOpen;
    uint8_t directionPositive[3];
    uint8_t dominantFace;
    alignas(16) CoverageReference faces[6];
    CoverageRect fullScreen;

    alignas(16) float tileMin[4];
    float tileMax[4];
    float tileScale[4];
    float tileReciprocal[4];
    float widening[4];
    int32_t eyeInTile[3];
    int32_t tolerance[3];
    int32_t crossedPlanes[1 + kOcclusionViewPlanes];
    int32_t reclaimBudget;
    bool staticCullingSwitch;
    bool tileStaticCulling;
    bool slotsExhausted;
    bool walkAgain; // a cell was queued in another tile during this walk
    uint32_t queryFlags;
    float nearBias;

    ResultWriter* writer;
    float* depthPage;
    float farDepth;
    OcclusionBlockPage* page;
    OcclusionQueryVolume volume;
};

// Takes the traversal and its pools from the scope and fills them: null, with result 2, when they do not fit.
PortalTraversal* BuildPortalTraversal(QueryScope* scope, const PreparedView* view, float lodScale,
                                      const OcclusionQueryParameters* parameters,
                                      uint32_t slotCount = kTraversalSlotCount,
                                      uint32_t nodeCount = kTraversalTileListEntries);
void ReleasePortalTraversal(PortalTraversal* traversal);

// The node table entry on the tile's path (0 when the path leaves the table); see TileOrderWalker::path.
uint32_t TilePathNode(TileOrderWalker* walker, uint32_t tile);
// The next node table entry in front-to-back order (0 when the walk is over), its tile-tree node in node.
uint32_t NextTileInOrder(TileOrderWalker* walker, uint32_t* node);
// Starts the ordered walk at the root of the tile list.
void ResetTileOrder(TileOrderWalker* walker, const OcclusionBox& bounds);

void EnterTile(PortalTraversal* traversal, uint32_t listEntry, uint32_t tileKey);
// The next queued slot, after the queued cells in front of it; 0 when the queue is empty.
uint16_t OrderCells(PortalTraversal* traversal);

// Slot pool: the free list holds 1 to slotCount - 1; slot 0 heads the queue.
void ResetSlots(PortalTraversal* traversal);
uint16_t ReclaimSlot(PortalTraversal* traversal);
uint16_t AllocateSlot(PortalTraversal* traversal, uint16_t key);
uint16_t FindOrAllocateSlot(PortalTraversal* traversal, uint32_t listEntry, uint16_t key, uint32_t* state);
// Queues a start cell of the tile at listEntry; false when no slot could be had.
bool EnqueueStartCell(PortalTraversal* traversal, uint32_t listEntry, uint32_t cell);
void ClearCellMap(PortalTraversal* traversal);
void AppendToQueue(PortalTraversal* traversal, uint16_t slot);
void UnlinkFromQueue(PortalTraversal* traversal, uint16_t slot);

// Cell processing: objects, depth and clusters of the slot's cell in the current tile.
void ProcessCell(PortalTraversal* traversal, uint16_t slot);
// The box's pixel rectangle on the 64 x 64 screen (clamped to it) and its area fraction; false when it lies behind
// the eye. A box reaching behind the eye is clipped to the view first.
bool ProjectBox(const PreparedView* view, const float minimum[4], const float maximum[4], int32_t rect[4], float* area);
// Float to int, truncated toward zero and saturated (NaN gives 0): stored data may put any value here.
inline int32_t TruncateToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}
// The depth z / w of the box corner nearest (or farthest) along the depth row; 0 when z or w is 0 or less.
inline float BoxCornerDepth(const PreparedView* view, const float minimum[3], const float maximum[3], bool farthest)
{
    float corner[3];
    for (int axis = 0; axis < 3; ++axis) {
        const bool positive = view->matrix[8 + axis] >= 0;
        corner[axis] = positive == farthest ? maximum[axis] : minimum[axis];
    }
    const float z = OcclusionClipRow(view->matrix, 2, corner), w = OcclusionClipRow(view->matrix, 3, corner);
    if (!(z > 0) || !(w > 0))
        return 0;
    return z / w;
}

// The screen extent (minimum x, y, maximum x, y) of the eight corners when all lie in front of the eye, four corners
// a step in the order and with the operations of OcclusionClipRow; false when some corner's w is not above 0.
inline bool OcclusionCornerExtent(const float m[16], const float low[4], const float high[4], float extent[4])
{
    const __m128 xs = _mm_setr_ps(low[0], high[0], low[0], high[0]);
    const __m128 ys = _mm_setr_ps(low[1], low[1], high[1], high[1]);
    const auto row = [&](int r, __m128 z) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[4 * r]), xs), _mm_mul_ps(_mm_set1_ps(m[4 * r + 1]), ys));
        return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(m[4 * r + 2]), z)), _mm_set1_ps(m[4 * r + 3]));
    };
    __m128 lowX = _mm_set1_ps(1), lowY = lowX, highX = _mm_set1_ps(-1), highY = highX;
    for (const float zValue : {low[2], high[2]}) {
        const __m128 z = _mm_set1_ps(zValue);
        const __m128 w = row(3, z);
        if (_mm_movemask_ps(_mm_cmpgt_ps(w, _mm_setzero_ps())) != 0xF)
            return false;
        const __m128 x = _mm_div_ps(row(0, z), w), y = _mm_div_ps(row(1, z), w);
        // The new value first: a value that is not a number leaves the extent as it was.
        lowX = _mm_min_ps(x, lowX), lowY = _mm_min_ps(y, lowY);
        highX = _mm_max_ps(x, highX), highY = _mm_max_ps(y, highY);
    }
    // Across the lanes (none is not a number here): pairs, then halves.
    const auto least = [](__m128 v) {
        v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtss_f32(_mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
    };
    const auto most = [](__m128 v) {
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtss_f32(_mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
    };
    extent[0] = least(lowX), extent[1] = least(lowY), extent[2] = most(highX), extent[3] = most(highY);
    return true;
}

// The extent clamped to the screen: its pixel rectangle and area fraction.
inline void OcclusionExtentToRect(float extent[4], int32_t rect[4], float* area)
{
    for (int at = 0; at < 4; ++at)
        extent[at] = std::clamp(extent[at], -1.0f, 1.0f);
    *area = std::max(0.0f, extent[2] - extent[0]) * std::max(0.0f, extent[3] - extent[1]) / 4;
    rect[0] = TruncateToInt(32 * extent[0] + 32), rect[1] = TruncateToInt(32 * extent[1] + 32);
    rect[2] = TruncateToInt(32 * extent[2] + 32.999996f), rect[3] = TruncateToInt(32 * extent[3] + 32.999996f);
}
// The squared distance from the point to the box.
float OcclusionBoxDistance2(const float point[3], const float minimum[3], const float maximum[3]);
// The static cube tables' palette entry (a distance's upper 16 bits) of the object's texel (u, v) on a face; false
// without cube tables or when a read would leave the block.
bool StaticCubeEntry(const OcclusionData* data, uint32_t object, uint32_t face, uint32_t u, uint32_t v,
                     uint16_t* entry);
// Marks the object processed and visible and lists it with its squared distance and area fraction.
void ReportVisibleObject(ResultWriter* writer, uint32_t object, float distance, float area);
// The cell's clusters into the writer's cluster list, each once: a single index, or a run of the cluster stream.
void RecordCellClusters(ResultWriter* writer, const OcclusionData* data, const uint8_t* tile, const uint8_t* cell);
// max(pixel, d) under the rectangle's coverage; raises the far depth to d.
void WriteCellDepth(const CoverageRect* rect, float* page, float* farDepth, float depth);

// Sets up a portal query: the root slot, static culling, the near-plane bias, the query volume (a box whose
// maximum is at least its minimum, else the near rectangle or the eye), the tiles and start cells, and the coverage
// page. False with the scope's result set (5: the volume leaves the data or nothing was collected; 2: no room).
bool BeginPortalTraversal(PortalTraversal* traversal, bool nearRectangle, bool staticCulling, const OcclusionBox& box,
                          int32_t startObject);
// Floods the cell graph tile by tile through the portals that face the camera, then writes the far depth and the
// outside coverage; result 2 when a tile's reclaim budget runs out.
void Traverse(PortalTraversal* traversal);
// Binds the writer's buffers, begins and traverses; the scope's result code.
int32_t RunPortalTraversal(PortalTraversal* traversal, ResultWriter* writer, bool staticCulling, bool nearRectangle,
                           const OcclusionBox& box, int32_t startObject);

struct RayTraversal
{
    QueryScope* scope;
    float origin[3];
    const PreparedView* view;
    float matrix[16];
    float inverse[16];
    float farDepth;
    float diagonal1[3];
    float diagonal2[3];
    float spread[3];
    int32_t stack[256][4]; // entry word 0 is -1 until used
    OcclusionArrayView objectBounds;
    OcclusionArrayView objectRecords;
    uint32_t* visitedCells;
    uint32_t cellCount;
    float distanceScale2[4];
    float minimumArea;
};

RayTraversal* BuildRayTraversal(QueryScope* scope, const float origin[3], const OcclusionQueryParameters* parameters,
                                const PreparedView* view);
void ReleaseRayTraversal(RayTraversal* traversal);
// One ray per pixel from the eye through the cells: visible objects and clusters, and per pixel the depth at which
// the ray leaves visible space. 7 for an orthographic camera, 5 for an eye in no cell, 3 for a start tile without
// cells; the output's far depth is left as it is.
int32_t RunRayTraversal(RayTraversal* traversal, ResultWriter* writer);

// The per-ray walk over tiles and cells of the ray traversal.
struct RayWalker
{
    QueryScope* scope;
    float origin[3];
    OcclusionArrayView firstCells;
    OcclusionArrayView tileCells;
    OcclusionArrayView spare;
    uint32_t* visited;
    int32_t cachedTile;
    int32_t cachedCell;
    const uint8_t* tile;
    uint32_t tileCellCount;
    float scale[3];
    int32_t originInTile[3];
    float boundsMin[4];
    float boundsMax[4];
    float margin;
    // The visited cell's object run and portals.
    uint64_t runBit;
    uint64_t runBitsLeft;
    uint32_t firstWidth;
    uint32_t runWidth;
    bool wideEntries;
    uint32_t firstPortal;
    uint32_t portalCount;
};

void InitRayWalker(RayWalker* walker, QueryScope* scope, const float origin[3], uint32_t* visited);
void ReleaseRayWalker(RayWalker* walker);
// False (nothing loaded) for a tile without a record.
bool LoadRayTile(RayWalker* walker, uint32_t tileKey);
// Marks a cell of the loaded tile visited and binds its object run and portals; false when it was visited already
// or lies past the tile or the data.
bool VisitRayCell(RayWalker* walker, uint32_t cell);

struct ObjectWalker
{
    const OcclusionData* data;
    uint32_t firstSet;
    uint32_t setCount;
};
void InitObjectWalker(ObjectWalker* walker, const OcclusionQueryContext* context, bool single, int32_t parts,
                      int32_t part);

// The approximate reciprocal refined once; 1 where the value is 0.
void TileReciprocal(const float scale[4], float out[4]);
// Opens a view over a table inside the scope: numbered like the context's views, restored by ReleaseArrayView.
void OpenScopeView(QueryScope* scope, OcclusionArrayView* view, const uint8_t* data, uint32_t elementSize,
                   uint32_t elementCount);
