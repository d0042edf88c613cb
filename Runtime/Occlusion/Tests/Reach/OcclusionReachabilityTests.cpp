#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionReachability.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <set>

namespace {
struct SearchBlock
{
    explicit SearchBlock(const OcclusionData* data, uint32_t flags = 0)
    {
        context = MakeQueryContext(bytes, sizeof(bytes));
        BindOcclusionData(context, data);
        BeginQueryScope(&scope, context, 0);
        initialised = InitClusterSearch(search.get(), &scope, flags);
    }
    ~SearchBlock() { EndQueryScope(&scope); }
    alignas(16) uint8_t bytes[kOcclusionQueryBlockBytes];
    OcclusionQueryContext* context;
    QueryScope scope;
    std::unique_ptr<ClusterSearch> search = std::make_unique<ClusterSearch>();
    bool initialised;
};

OcclusionBakeClusterPortal Rectangle(uint32_t target, uint32_t face, float plane)
{
    OcclusionBakeClusterPortal portal;
    portal.target = target;
    portal.face = face;
    portal.plane = plane;
    portal.extentMin[0] = portal.extentMin[1] = 0;
    portal.extentMax[0] = portal.extentMax[1] = 4;
    return portal;
}

// A chain of clusters 0 -> 1 -> 2 in the world [0, 4]^3 with rectangles on x = 0, and what each test adds.
OcclusionBakeInput ChainWorld()
{
    OcclusionBakeInput input = OneCellWorld();
    input.tiles[0].cells[0].clusters = {0};
    input.clusters.resize(3);
    input.clusters[0].portals.push_back(Rectangle(1, 0, 0));
    input.clusters[1].portals.push_back(Rectangle(2, 0, 0));
    return input;
}

std::set<int32_t> Reached(const OcclusionIndexList& list)
{
    return std::set<int32_t>(list.data, list.data + IndexListValidCount(&list));
}

TEST(OcclusionReachability, TargetsGatesAndRadiusZero)
{
    OcclusionBakeInput input = ChainWorld();
    OcclusionBakeClusterPortal gate;
    gate.target = 2;
    gate.gate = true;
    gate.gates = {-1, 3};
    input.clusters[2].portals.push_back(Rectangle(0, 0, 0)); // back to the start: already visited
    input.clusters.resize(4);
    input.clusters[3].portals.push_back(gate);
    OcclusionBakeClusterPortal out = Rectangle(0, 0, 0);
    out.outside = true;
    input.clusters[3].portals.push_back(out);
    const OcclusionDataPtr data = LoadForTest(BakeForTest(input));
    ASSERT_TRUE(data);
    ASSERT_EQ(ValidateOcclusionData(data.get()), "");
    SearchBlock block(data.get());
    ASSERT_TRUE(block.initialised);
    int32_t storage[8];
    OcclusionIndexList list{storage, 8, 0};
    const float far[3] = {100, 100, 100};

    // A start in the target set answers at once, before any portal or output.
    uint32_t targets[1] = {1u << 0};
    EXPECT_TRUE(ClusterReachable(block.search.get(), &list, targets, 0, far, 0, nullptr));
    EXPECT_EQ(list.count, 0);
    // r = 0 follows every open portal however far the sphere is; the distance output stays untracked.
    float distance = 0;
    EXPECT_FALSE(ClusterReachable(block.search.get(), &list, nullptr, 0, far, 0, &distance));
    EXPECT_EQ(Reached(list), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(distance, 3.4028235e38f);
    targets[0] = 1u << 2;
    EXPECT_TRUE(ClusterReachable(block.search.get(), nullptr, targets, 0, far, 0, nullptr));
    EXPECT_EQ(block.scope.result, 0);

    // Cluster 3's only way on is a gate portal (gates -1 and 3): closed, a dead end; open, the neighbour.
    uint32_t gates[1] = {0};
    SetGateState(block.context, gates, 32);
    list.count = 0;
    EXPECT_FALSE(ClusterReachable(block.search.get(), &list, targets, 3, far, 0, nullptr));
    EXPECT_EQ(Reached(list), (std::set<int32_t>{3}));
    gates[0] = 1u << 3;
    EXPECT_TRUE(ClusterReachable(block.search.get(), nullptr, targets, 3, far, 0, nullptr));
    SetGateState(block.context, nullptr, 0);
    EXPECT_TRUE(ClusterReachable(block.search.get(), nullptr, targets, 3, far, 0, nullptr));
    EXPECT_EQ(block.scope.result, 0);

    // An out list of capacity 0 counts the start and answers true with result code 2.
    OcclusionIndexList none{storage, 0, 0};
    EXPECT_TRUE(ClusterReachable(block.search.get(), &none, nullptr, 0, far, 0, nullptr));
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(block.scope.result, 2);
    // A start past the clusters is a bad argument, answered as reachable.
    block.scope.result = 0;
    EXPECT_TRUE(ClusterReachable(block.search.get(), nullptr, nullptr, 4, far, 0, nullptr));
    EXPECT_EQ(block.scope.result, 3);
}

TEST(OcclusionReachability, RectanglesWithinTheRadiusAndDistances)
{
    const OcclusionDataPtr data = LoadForTest(BakeForTest(ChainWorld()));
    ASSERT_TRUE(data);
    SearchBlock block(data.get());
    const uint8_t* portals = OcclusionHeaderTable(data.get(), kHeaderClusterPortals);
    ASSERT_NE(portals, nullptr);
    // The rectangle x = 0, y and z over [0, 4]; the centre 1 in front of it touches it at r = 1.
    const float centre[3] = {-1, 2, 2};
    float inner = 3.4028235e38f, outer = 3.4028235e38f;
    EXPECT_TRUE(PortalWithinSphere(portals, data.get(), centre, 1.0f, &inner, &outer));
    EXPECT_EQ(inner, 0.0f);
    EXPECT_EQ(outer, 3.4028235e38f);
    EXPECT_FALSE(PortalWithinSphere(portals, data.get(), centre, 0.75f, &inner, &outer));
    EXPECT_EQ(outer, 0.25f);

    // Through the search: the sphere reaches both rectangles (both on x = 0) or none.
    int32_t storage[4];
    OcclusionIndexList list{storage, 4, 0};
    float distance = 0;
    EXPECT_FALSE(ClusterReachable(block.search.get(), &list, nullptr, 0, centre, 1.5f, &distance));
    EXPECT_EQ(Reached(list), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(distance, 0.5f);
    list.count = 0;
    EXPECT_FALSE(ClusterReachable(block.search.get(), &list, nullptr, 0, centre, 0.5f, &distance));
    EXPECT_EQ(Reached(list), (std::set<int32_t>{0}));
    EXPECT_EQ(distance, 0.5f);
    // Without the outer distance the untracked value stays out of the answer.
    SearchBlock noOuter(data.get(), kClusterSearchNoOuterDistance);
    list.count = 0;
    EXPECT_FALSE(ClusterReachable(noOuter.search.get(), &list, nullptr, 0, centre, 0.5f, &distance));
    EXPECT_EQ(distance, 3.4028235e38f);
}

TEST(OcclusionReachability, PolygonsTakeTheDiscsThenTheTriangles)
{
    OcclusionBakeInput input = ChainWorld();
    OcclusionBakeClusterPortal square;
    square.target = 1;
    square.gate = true;
    square.polygon = {{2, 0, 0}, {2, 4, 0}, {2, 4, 4}, {2, 0, 4}};
    OcclusionBakeClusterPortal empty;
    empty.target = 2;
    empty.gate = true;
    input.clusters[0].portals = {square, empty};
    const OcclusionDataPtr data = LoadForTest(BakeForTest(input));
    ASSERT_TRUE(data);
    ASSERT_EQ(ValidateOcclusionData(data.get()), "");
    const uint8_t* portal = OcclusionHeaderTable(data.get(), kHeaderClusterPortals);
    // The square's inner radius becomes 0, so that only the outer disc and the triangles decide.
    uint8_t* pool = const_cast<uint8_t*>(OcclusionHeaderTable(data.get(), kHeaderVertexPool));
    const uint32_t first = OcclusionWordAt(portal, 12) >> kPortalReferenceFirstShift;
    const float zero = 0;
    std::memcpy(pool + (first + 2) * kVertexBytes + 4, &zero, 4);

    struct Case
    {
        float centre[3];
        float radius;
        bool within;
    };
    const Case cases[] = {
        {{3, 2, 2}, 1.5f, true},                               // the polygon's centre is within r
        {{3, 3.5f, 2}, 1.2f, true},                            // over the square: a triangle is within
        {{3, 4.5f, 2}, 1.1f, false},                           // within the outer disc, beside the square's edge
        {{3, 4.5f, 2}, 1.2f, true},  {{6, 2, 2}, 3.9f, false}, // beyond the outer disc
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortalWithinSphere(portal, data.get(), c.centre, c.radius, nullptr, nullptr), c.within)
            << c.centre[1] << " " << c.radius;
        float inner = 3.4028235e38f, outer = 3.4028235e38f;
        EXPECT_EQ(PortalWithinSphere(portal, data.get(), c.centre, c.radius, &inner, &outer), c.within);
        EXPECT_LE(c.within ? inner : outer, c.radius);
    }
    float inner = 3.4028235e38f;
    const float near[3] = {3, 2, 2};
    PortalWithinSphere(portal, data.get(), near, 1.5f, &inner, nullptr);
    EXPECT_EQ(inner, 0.5f);
    // A polygon of no vertices has no triangles: nothing off its centre is within.
    const float beside[3] = {2.5f, 2, 2};
    EXPECT_FALSE(PortalWithinSphere(portal + kPortalBytes, data.get(), beside, 0.4f, nullptr, nullptr));
    // A polygon value that is not finite is refused before any query reads it.
    const float nan = NAN;
    std::memcpy(pool + (first + 4) * kVertexBytes, &nan, 4);
    EXPECT_EQ(ValidateOcclusionData(data.get()),
              "cluster 0: portal 0's polygon at vertex 0 holds a value that is not finite");
}

// A plain breadth-first search over the baked input.
std::set<int32_t> BreadthFirst(const OcclusionBakeInput& input, uint32_t start, const uint32_t* gates)
{
    std::set<int32_t> seen{int32_t(start)};
    std::deque<uint32_t> queue{start};
    while (!queue.empty()) {
        const uint32_t cluster = queue.front();
        queue.pop_front();
        for (const OcclusionBakeClusterPortal& portal : input.clusters[cluster].portals) {
            bool open = !portal.outside;
            for (int32_t gate : portal.gates)
                open = open && (gate < 0 || gate >= 64 || ((gates[gate / 32] >> (gate % 32)) & 1));
            if (open && seen.insert(int32_t(portal.target)).second)
                queue.push_back(portal.target);
        }
    }
    return seen;
}

TEST(OcclusionReachability, RandomGraphsReachWhatABreadthFirstSearchReaches)
{
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        OcclusionBakeInput input = OneCellWorld();
        const uint32_t clusters = 1 + random() % 300;
        input.tiles[0].cells[0].clusters = {0};
        input.clusters.resize(clusters);
        for (OcclusionBakeCluster& cluster : input.clusters)
            for (uint32_t count = random() % 4; count > 0; --count) {
                OcclusionBakeClusterPortal portal = Rectangle(random() % clusters, random() % 6, 1);
                portal.outside = random() % 10 == 0;
                if (random() % 3 == 0) {
                    portal.gate = true;
                    portal.gates = {int32_t(random() % 70) - 2};
                }
                cluster.portals.push_back(portal);
            }
        const OcclusionDataPtr data = LoadForTest(BakeForTest(input));
        ASSERT_TRUE(data);
        SearchBlock block(data.get());
        const uint32_t gates[2] = {uint32_t(random()), uint32_t(random())};
        SetGateState(block.context, gates, 64);
        std::vector<int32_t> storage(clusters);
        const float centre[3] = {0, 0, 0};
        for (uint32_t start = 0; start < clusters; start += 1 + clusters / 10) {
            OcclusionIndexList list{storage.data(), int32_t(clusters), 0};
            EXPECT_FALSE(ClusterReachable(block.search.get(), &list, nullptr, start, centre, 0, nullptr));
            EXPECT_EQ(list.count, int32_t(Reached(list).size()));
            EXPECT_EQ(Reached(list), BreadthFirst(input, start, gates)) << round << " " << start;
        }
        EXPECT_EQ(block.scope.result, 0);
    }
}
} // namespace
