// Reads arbitrary bytes as baked occlusion data, in whichever byte order they claim: the block is loaded, its header
// checked and every table validated. A block the validator accepts is copied into a block of exactly its size, so
// that the address flavour sees any read past its end, and points over its bounds (and a little beyond) are located
// in it: every tile and cell found lies inside its tree and table. The header accessors answer within their tables.
// On an accepted block the query scratch is bound to it: both kinds of tree are walked whole with the kd walker,
// random points are looked up in each tile (agreeing with the point location), BSP subtrees are searched, and the
// cluster graph is searched from every cluster with random spheres and gate states. Random cameras then select
// tiles and start cells (by the eye, the near rectangle, a box or a start object), walk the collected tiles in
// order, order and process their queued cells into the result lists and depth page, follow tile paths, and set
// up the ray traversal and visit cells of random tiles; every index they report lies inside its table. Last, whole
// camera queries in both modes run with random cameras (some orthographic or degenerate), job splits, gate states
// and input depth buffers, and their outputs are merged: every result code lies in 0..7, every listed index inside
// its table, every depth in 0..1, and the floating-point control word and the arena come back as they were. After
// each camera query random boxes are tested against its buffer, random spheres (through index lists, some over
// the output's own storage) against its clusters, and a shadow-caster culler is set up with random lights (some of
// no length or not finite), extra boxes, range limits and splits and queried in random job splits.
#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionKdWalker.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionReachability.h"
#include "Runtime/Occlusion/OcclusionShadowCuller.h"
#include "Runtime/Occlusion/OcclusionTileSearch.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct ExactBlock
{
    explicit ExactBlock(size_t size) : bytes(new (std::align_val_t(16)) uint8_t[size]) {}
    ~ExactBlock() { ::operator delete[](bytes, std::align_val_t(16)); }
    uint8_t* bytes;
};

void LocatePoints(const OcclusionData* data, uint32_t seed)
{
    float minimum[3], maximum[3];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMin + 4 * axis);
        maximum[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMax + 4 * axis);
    }
    uint32_t state = seed | 1;
    for (int index = 0; index < 64; ++index) {
        float point[3];
        for (int axis = 0; axis < 3; ++axis) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const float t = float(state % 1201) / 1000.0f - 0.1f;
            point[axis] = index == 0 ? maximum[axis] : minimum[axis] + (maximum[axis] - minimum[axis]) * t;
        }
        const OcclusionLocation location = LocatePoint(data, point);
        if (location.tile < 0) {
            Check(location.cell == -1 && location.dataCell == -1);
            continue;
        }
        Check(uint32_t(location.tile) < GetOcclusionTileTreeNodeCount(data));
        const uint8_t* tile = GetOcclusionTile(data, uint32_t(location.tile));
        Check(tile != nullptr);
        if (location.cell >= 0) {
            Check(uint32_t(location.cell) < (OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask));
            Check(LocateCellInTile(data, uint32_t(location.tile), point) == location.cell);
            Check(location.dataCell >= location.cell);
        }
    }
}
uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return state;
}

// Walks a tree depth first, both children at every inner node; visit sees every leaf entry.
template <class Visit> void WalkTree(KdWalker& walker, const KdTree& tree, const OcclusionBox& box, Visit visit)
{
    ResetKdWalker(walker, tree, box);
    for (uint32_t steps = 0; !KdWalkerEmpty(walker) && steps < 4096; ++steps) {
        const KdWalkerEntry top = KdWalkerTop(walker);
        Check(uint32_t(top.node) < tree.nodeCount && top.depth < kOcclusionMaxTreeLevels);
        if (top.code == kKdLeafCode) {
            visit(top);
            PopKdWalker(walker);
            continue;
        }
        const float split = SplitValue(tree, uint32_t(top.node), top.minimum, top.maximum, top.code);
        if (!PushChildren(walker, kKdBothChildren, split, steps & 1, 1, 2))
            PopKdWalker(walker);
    }
}

void QueryScratch(const OcclusionData* data, uint32_t seed)
{
    static uint8_t* block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
    static ClusterSearch* search = new ClusterSearch;
    OcclusionQueryContext* context = MakeQueryContext(block);
    BindOcclusionData(context, data);
    Check(context->data == data);
    uint32_t state = seed | 1;
    KdWalker walker, cells;
    const OcclusionBox bounds = GetDataBounds(context);
    WalkTree(walker, TileTreeOf(data), bounds, [&](const KdWalkerEntry& leaf) {
        const uint8_t* tile = GetTile(context, uint32_t(leaf.node)).tile;
        if (!tile)
            return;
        const uint32_t cellCount = OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask;
        const OcclusionBox tileBox = TileBounds(tile);
        const KdTree tree = CellTreeOf(tile);
        WalkTree(cells, tree, tileBox, [&](const KdWalkerEntry& entry) {
            const uint32_t value = LeafValue(tile, uint32_t(entry.node) - InnerRank(tree, uint32_t(entry.node)));
            if (value != kPackedNone && (value & kPackedBspFlag))
                BspContainsCell(tile, value & ~kPackedBspFlag, NextRandom(state) % (cellCount + 1));
        });
        for (int index = 0; index < 8; ++index) {
            float point[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float t = float(NextRandom(state) % 1001) / 1000.0f;
                point[axis] = tileBox.min[axis] + (tileBox.max[axis] - tileBox.min[axis]) * t;
            }
            const int32_t cell = FindCellInTile(cells, tile, point);
            Check(cell == LocateCellInTile(data, uint32_t(leaf.node), point));
            if (cell >= 0)
                Check(TileCellCluster(tile, uint32_t(cell)) >= -1);
        }
    });

    uint8_t* const before = context->arena.current;
    QueryScope scope;
    BeginQueryScope(&scope, context, 0);
    const uint32_t clusters = GetOcclusionClusterCount(data);
    if (InitClusterSearch(search, &scope, NextRandom(state) & kClusterSearchNoOuterDistance)) {
        uint32_t gates[4];
        int32_t storage[32];
        for (uint32_t start = 0; start < clusters && start < 256; ++start) {
            for (uint32_t& word : gates)
                word = NextRandom(state);
            SetGateState(context, (state & 1) ? gates : nullptr, 128);
            float centre[3];
            for (int axis = 0; axis < 3; ++axis)
                centre[axis] = bounds.min[axis] + (bounds.max[axis] - bounds.min[axis]) *
                                                      (float(NextRandom(state) % 1201) / 1000.0f - 0.1f);
            const float radius = float(NextRandom(state) % 4) * (bounds.max[0] - bounds.min[0]) * 0.1f;
            OcclusionIndexList list{storage, int32_t(NextRandom(state) % 33), 0};
            float distance = 0;
            scope.result = 0;
            const bool reached = ClusterReachable(search, &list, nullptr, start, centre, radius, &distance);
            Check(!reached || scope.result == kOcclusionResultOutOfMemory);
            for (int32_t at = 0; at < IndexListValidCount(&list); ++at)
                Check(uint32_t(list.data[at]) < clusters);
        }
    }
    EndQueryScope(&scope);
    Check(context->arena.current == before);
}
// Checks the lists a cell processing wrote.
void CheckResults(const ResultWriter& writer, const OcclusionIndexList& objects, const OcclusionIndexList& clusters,
                  const float* page, float farDepth)
{
    for (int32_t at = 0; at < IndexListValidCount(&objects); ++at)
        Check(uint32_t(objects.data[at]) < writer.objectCount);
    for (int32_t at = 0; at < IndexListValidCount(&clusters); ++at)
        Check(uint32_t(clusters.data[at]) < writer.clusterCount);
    for (uint32_t at = 0; at < kDepthPageFloats; ++at)
        Check(page[at] >= 0 && page[at] <= 1);
    Check(farDepth >= 0 && farDepth <= 1);
}

// Drives the tiles the search collected: each tile's queue in order, every cell processed and finished.
void WalkCollectedTiles(PortalTraversal* traversal, uint32_t& state)
{
    TileOrderWalker& walker = traversal->walker;
    const uint32_t tiles = GetOcclusionTileCount(traversal->data);
    for (int step = 0; step < 64; ++step) {
        uint32_t node = 0;
        const uint32_t entry = NextTileInOrder(&walker, &node);
        if (entry == 0)
            break;
        Check(entry < walker.nodeTableSize && node < GetOcclusionTileTreeNodeCount(traversal->data));
        walker.nodeTable[entry] = 0;
        EnterTile(traversal, entry, node);
        if (tiles > 0)
            Check(TilePathNode(&walker, NextRandom(state) % (tiles + 1)) < walker.nodeTableSize);
        for (int cells = 0; cells < 256; ++cells) {
            const uint16_t slot = OrderCells(traversal);
            if (slot == 0)
                break;
            Check(slot < traversal->slotCount);
            const uint16_t key = traversal->slots[slot].key;
            ProcessCell(traversal, slot);
            traversal->slots[slot].next = traversal->finishedHead;
            traversal->finishedHead = slot;
            if (key < kOcclusionMaxTileCells)
                traversal->cellMap[key] = uint16_t(kCellFinished | slot);
            uint32_t found = 0;
            const uint16_t other = FindOrAllocateSlot(traversal, entry, uint16_t(NextRandom(state) % 4), &found);
            Check(other < traversal->slotCount);
        }
        while (ReclaimSlot(traversal) != 0) {
        }
    }
}

void CameraQueries(const OcclusionData* data, uint32_t seed)
{
    static uint8_t* block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
    static VisibleDepthBuffer* depth = new VisibleDepthBuffer;
    OcclusionQueryContext* context = MakeQueryContext(block);
    BindOcclusionData(context, data);
    uint32_t state = seed | 1;
    const OcclusionBox bounds = GetDataBounds(context);
    const uint32_t objectCount = GetOcclusionObjectCount(data);
    for (int round = 0; round < 4; ++round) {
        float eye[3], forward[3], corner[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = bounds.max[axis] - bounds.min[axis];
            eye[axis] = bounds.min[axis] + extent * (float(NextRandom(state) % 1201) / 1000.0f - 0.1f);
            corner[axis] = bounds.min[axis] + extent * (float(NextRandom(state) % 1001) / 1000.0f);
            forward[axis] = float(int32_t(NextRandom(state) % 2001) - 1000);
        }
        const uint32_t farChoice = NextRandom(state) % 200;
        const OcclusionCamera camera = LookCamera(eye, forward, 0.1f, farChoice == 0 ? 0.0f : 1.0f + float(farChoice));
        const int32_t jobs = int32_t(1 + NextRandom(state) % 4);
        PreparedView view;
        BuildPreparedView(&view, &camera, (state & 8) ? 0.0f : 0.25f, int32_t(NextRandom(state) % uint32_t(jobs)), jobs,
                          0);
        uint8_t* const before = context->arena.current;
        QueryScope scope;
        BeginQueryScope(&scope, context, NextRandom(state));
        int32_t objectData[16], clusterData[16];
        float distances[64], areas[16];
        OcclusionIndexList objects{objectData, 16, 0}, clusters{clusterData, 16, 0};
        VisibilityResult result{};
        result.objects = &objects;
        result.clusters = &clusters;
        result.outputBuffer = depth;
        result.distances = objectCount <= 64 ? distances : nullptr;
        result.areas = areas;
        InitVisibleDepthBuffer(depth);
        ResultWriter writer;
        if (BindResultWriter(&writer, &scope, &result, &view, true)) {
            const OcclusionQueryParameters parameters{
                {eye[0], eye[1], corner[2]}, float(int32_t(NextRandom(state) % 5) - 1), uint8_t(state & 1), 0.001f};
            PortalTraversal* traversal = BuildPortalTraversal(&scope, &view, float(int32_t(NextRandom(state) % 8) - 2),
                                                              (state & 2) ? &parameters : nullptr, kTraversalSlotCount,
                                                              (state & 4) ? 8 : kTraversalTileListEntries);
            if (traversal) {
                traversal->writer = &writer;
                std::memset(depth->inlinePage, 0, sizeof(depth->inlinePage));
                traversal->depthPage = depth->inlinePage;
                traversal->staticCullingSwitch = (NextRandom(state) & 1) != 0;
                traversal->queryFlags = NextRandom(state);
                OcclusionQueryVolume volume{};
                volume.kind = int32_t(NextRandom(state) % 4);
                std::memcpy(volume.point, eye, sizeof(eye));
                for (int axis = 0; axis < 3; ++axis) {
                    volume.box.min[axis] = std::fmin(eye[axis], corner[axis]);
                    volume.box.max[axis] = std::fmax(eye[axis], corner[axis]);
                }
                if (volume.kind == 1 && !NearRectangle(&view, volume.quad))
                    volume.kind = 2;
                const int32_t startObject = (state & 16) ? int32_t(NextRandom(state) % (objectCount + 2)) - 1 : -1;
                CollectTiles(traversal, volume, startObject, traversal->lodScale);
                Check(traversal->tileListNext <= traversal->walker.nodeTableSize);
                WalkCollectedTiles(traversal, state);
                CheckResults(writer, objects, clusters, depth->inlinePage, traversal->farDepth);
                ReleasePortalTraversal(traversal);
            }
            RayTraversal* ray = BuildRayTraversal(&scope, eye, nullptr, &view);
            if (ray) {
                RayWalker walker;
                InitRayWalker(&walker, &scope, eye, ray->visitedCells);
                const uint32_t nodes = GetOcclusionTileTreeNodeCount(data);
                for (int visit = 0; visit < 32 && nodes > 0; ++visit) {
                    if (!LoadRayTile(&walker, NextRandom(state) % nodes))
                        continue;
                    const uint32_t cell = NextRandom(state) % (walker.tileCellCount + 1);
                    if (VisitRayCell(&walker, cell))
                        Check(!VisitRayCell(&walker, cell) && cell < walker.tileCellCount);
                }
                ReleaseRayWalker(&walker);
                ReleaseRayTraversal(ray);
            }
        }
        CloseResultWriter(&writer);
        EndQueryScope(&scope);
        Check(context->arena.current == before);
    }
}

float RandomCoordinate(uint32_t& state, const OcclusionBox& bounds, int axis)
{
    const uint32_t pick = NextRandom(state) % 32;
    if (pick == 0)
        return NAN;
    if (pick == 1)
        return (state & 1) ? 3e38f : -3e38f;
    const float extent = bounds.max[axis] - bounds.min[axis];
    return bounds.min[axis] + extent * (float(NextRandom(state) % 1401) / 1000.0f - 0.2f);
}

void RandomBox(uint32_t& state, const OcclusionBox& bounds, float minimum[3], float maximum[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = RandomCoordinate(state, bounds, axis);
        maximum[axis] = (state & 2) ? RandomCoordinate(state, bounds, axis)
                                    : minimum[axis] + float(NextRandom(state) % 100) / 10.0f;
    }
}

// Draws from its own copy of the random state, so that the camera queries of later rounds stay the ones the
// fuzzer chose before these queries were added.
void FollowUpQueries(OcclusionQueryContext* context, const VisibilityResult& result, const OcclusionCamera& camera,
                     uint32_t seed)
{
    uint32_t state = (seed ^ 0x9E3779B9u) | 1;
    static ShadowCasterCuller* culler =
        static_cast<ShadowCasterCuller*>(::operator new(sizeof(ShadowCasterCuller), std::align_val_t(16)));
    const OcclusionData* data = context->data;
    const OcclusionBox bounds = GetDataBounds(context);
    const uint32_t objectCount = GetOcclusionObjectCount(data);
    const uint8_t* const before = context->arena.current;
    for (int box = 0; box < 16; ++box) {
        float minimum[3], maximum[3], area = -1;
        RandomBox(state, bounds, minimum, maximum);
        const int32_t code =
            TestBoxVisibility(result.outputBuffer, minimum, maximum, int32_t(NextRandom(state) % 4), &area);
        Check(code == 0 || code == 1 || code == 3);
    }
    float spheres[8][4];
    for (auto& sphere : spheres) {
        for (int axis = 0; axis < 3; ++axis)
            sphere[axis] = RandomCoordinate(state, bounds, axis);
        sphere[3] = float(NextRandom(state) % 200) / 10.0f;
    }
    int32_t indexData[10];
    for (int32_t& index : indexData)
        index = int32_t(NextRandom(state) % 10) - 1;
    OcclusionIndexList indices{indexData, int32_t(NextRandom(state) % 11), int32_t(NextRandom(state) % 11)};
    int32_t ownData[10];
    const bool inPlace = state & 4;
    OcclusionIndexList output{inPlace ? indexData : ownData, int32_t(NextRandom(state) % 11), 0};
    const int32_t sphereCode =
        QuerySphereVisibility(context, &output, &spheres[0][0], 8, result.clusters, (state & 8) ? &indices : nullptr);
    Check(sphereCode == 0 || sphereCode == 2 || sphereCode == 3);
    for (int32_t at = 0; at < IndexListValidCount(&output); ++at)
        Check(uint32_t(output.data[at]) < 8);
    Check(context->arena.current == before);

    float light[3];
    for (float& component : light)
        component = float(int32_t(NextRandom(state) % 2001) - 1000);
    const uint32_t lightShape = NextRandom(state) % 8;
    if (lightShape == 0)
        light[0] = light[1] = light[2] = 0;
    else if (lightShape == 1)
        light[NextRandom(state) % 3] = NAN;
    OcclusionBox extra[2];
    for (OcclusionBox& box : extra)
        RandomBox(state, bounds, box.min, box.max);
    const float limit = float(NextRandom(state) % 300) / 3.0f;
    OcclusionCamera splitCamera = camera;
    const OcclusionCamera* splits[2] = {&camera, (state & 16) ? &splitCamera : nullptr};
    const int32_t splitCount = int32_t(NextRandom(state) % 3);
    InitShadowCasterCuller(culler);
    const int32_t setup =
        (state & 32) ? PrepareShadowCasterCuller(context, culler, &result, light, extra, int32_t(NextRandom(state) % 3),
                                                 (state & 64) ? &limit : nullptr, NextRandom(state), splits, splitCount)
                     : SetupShadowCasterCuller(context, nullptr, culler, &camera, light, extra, 2,
                                               (state & 64) ? &limit : nullptr, NextRandom(state), splits, splitCount);
    Check(setup == 0 || setup == 3 || setup == 7);
    Check(context->arena.current == before);
    const int32_t jobs = int32_t(1 + NextRandom(state) % 4);
    for (int32_t job = 0; job <= jobs; ++job) {
        int32_t casterData[16], maskData[16];
        OcclusionIndexList casters{casterData, 16, 0}, masks{maskData, 16, 0};
        OcclusionQueryParameters parameters{};
        for (int axis = 0; axis < 3; ++axis)
            parameters.position[axis] = RandomCoordinate(state, bounds, axis);
        parameters.distanceScale = float(NextRandom(state) % 4);
        parameters.useReference = state & 1;
        const int32_t code = QueryShadowCasters(context, culler, &casters, (state & 128) ? &parameters : nullptr, job,
                                                jobs, (state & 256) ? &masks : nullptr);
        Check(code == 0 || code == 2 || code == 3);
        Check(code != 0 || job < jobs);
        for (int32_t at = 0; at < IndexListValidCount(&casters); ++at)
            Check(uint32_t(casterData[at]) < objectCount);
        Check(context->arena.current == before);
    }
}

void WholeQueries(const OcclusionData* data, uint32_t seed)
{
    static uint8_t* block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
    static VisibleDepthBuffer* output = new VisibleDepthBuffer;
    static VisibleDepthBuffer* input = new VisibleDepthBuffer;
    static VisibleDepthBuffer* merged = new VisibleDepthBuffer;
    OcclusionQueryContext* context = CreateQueryContext(block, data);
    uint32_t state = seed * 2654435761u | 1;
    const OcclusionBox bounds = GetDataBounds(context);
    const uint32_t objectCount = GetOcclusionObjectCount(data), clusterCount = GetOcclusionClusterCount(data);
    uint32_t gates[4];
    InitVisibleDepthBuffer(input);
    InitVisibleDepthBuffer(merged);
    for (int round = 0; round < 3; ++round) {
        float eye[3], forward[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = bounds.max[axis] - bounds.min[axis];
            eye[axis] = bounds.min[axis] + extent * (float(NextRandom(state) % 1201) / 1000.0f - 0.1f);
            forward[axis] = float(int32_t(NextRandom(state) % 2001) - 1000);
        }
        OcclusionCamera camera = LookCamera(eye, forward, 0.1f, 1.0f + float(NextRandom(state) % 200));
        const uint32_t shape = NextRandom(state) % 8;
        if (shape == 0) // orthographic: the w row becomes (0, 0, 0, 1)
            camera.matrix[12] = camera.matrix[13] = camera.matrix[14] = 0, camera.matrix[15] = 1;
        else if (shape == 1)
            camera.matrix[NextRandom(state) % 16] = float(int32_t(NextRandom(state))) * 1e30f;
        for (uint32_t& word : gates)
            word = NextRandom(state);
        SetGateState(context, (state & 32) ? gates : nullptr, NextRandom(state) % 129);
        const int32_t jobs = int32_t(1 + NextRandom(state) % 17);
        const int32_t columns = int32_t(NextRandom(state) % 6);
        const int32_t job = int32_t(NextRandom(state) % uint32_t(jobs + 1));
        const uint32_t flags = NextRandom(state) & (0x2 | 0x4 | 0x8 | 0x400);
        int32_t objectData[16], clusterData[16];
        float distances[16], areas[16];
        OcclusionIndexList objects{objectData, 16, 0}, clusters{clusterData, 16, 0};
        VisibilityResult result{};
        result.objects = &objects;
        result.clusters = (state & 64) ? &clusters : nullptr;
        result.outputBuffer = output;
        result.inputBuffer = (state & 128) && input->valid ? input : nullptr;
        result.distances = distances;
        result.areas = areas;
        const uint8_t* const before = context->arena.current;
        const uint32_t csr = _mm_getcsr();
        const int32_t code =
            QueryCameraVisibility(context, flags, &result, &camera, (state & 8) ? 0.0f : 0.25f,
                                  float(int32_t(NextRandom(state) % 8) - 2), nullptr, job, jobs, columns);
        Check(code >= 0 && code <= 7);
        // Masks, rounding and flush modes come back; the sticky status flags (bits 0-5) record any float work.
        Check((_mm_getcsr() & ~0x3Fu) == (csr & ~0x3Fu));
        Check(context->arena.current == before);
        for (int32_t at = 0; at < IndexListValidCount(&objects); ++at)
            Check(uint32_t(objectData[at]) < objectCount);
        for (int32_t at = 0; at < IndexListValidCount(&clusters); ++at)
            Check(uint32_t(clusterData[at]) < clusterCount);
        if (code == 0 && output->valid && output->page) {
            for (uint32_t at = 0; at < kDepthPageFloats; ++at)
                Check(output->page[at] >= 0 && output->page[at] <= 1);
            MergeVisibleDepthBuffers(merged, output);
            CopyVisibleDepthBuffer(input, output);
        }
        FollowUpQueries(context, result, camera, state);
    }
    SetGateState(context, nullptr, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OcclusionMemoryStream stream(data, size);
    OcclusionData* loaded = LoadOcclusionData(stream, nullptr);
    if (!loaded)
        return 0;
    // The placeholder keeps its 12 header bytes and reports a size of 0.
    const uint32_t sizeWord = GetOcclusionDataSize(loaded);
    const size_t length = sizeWord != 0 ? sizeWord : kOcclusionLeadBytes;
    ExactBlock exact(length);
    std::memcpy(exact.bytes, OcclusionBytes(loaded), length);
    FreeOcclusionData(loaded, nullptr);
    const OcclusionData* block = reinterpret_cast<const OcclusionData*>(exact.bytes);

    const OcclusionDataStatus status = CheckOcclusionData(block);
    const std::string fault = ValidateOcclusionData(block);
    Check(status == kOcclusionDataValid || !fault.empty());
    if (!fault.empty())
        return 0;
    const uint32_t identifiers = GetOcclusionUserIdentifierCount(block);
    for (uint32_t index = 0; index < identifiers && index < 64; ++index)
        GetOcclusionUserIdentifier(block, index);
    const uint32_t objects = GetOcclusionObjectCount(block);
    for (uint32_t object = 0; object < objects && object < 64; ++object)
        GetOcclusionUserIndex(block, object);
    LocatePoints(block, static_cast<uint32_t>(size));
    QueryScratch(block, static_cast<uint32_t>(size));
    CameraQueries(block, static_cast<uint32_t>(size));
    WholeQueries(block, static_cast<uint32_t>(size));
    return 0;
}
