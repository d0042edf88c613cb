#include "Runtime/Animation/Binding/Tests/Support/AnimatorBindingFixture.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"

#include <string>
#include <vector>

using namespace bindingfixture;

namespace {
// A skeleton made in memory: node i has the path hash of paths[i] and the parent parents[i].
struct PathSkeleton
{
    PathSkeleton(BlobAllocator& allocator, const std::vector<const char*>& paths,
                 const std::vector<int32_t>& parents)
        : m_Allocator(allocator), skeleton(NewSkeleton(uint32_t(paths.size()), 0, allocator))
    {
        for (size_t node = 0; node < paths.size(); ++node) {
            skeleton->m_Node[node].m_ParentId = parents[node];
            skeleton->m_ID[node] = PathHash(paths[node]);
        }
    }
    ~PathSkeleton() { FreeSkeleton(skeleton, m_Allocator); }
    PathSkeleton(const PathSkeleton&) = delete;
    PathSkeleton& operator=(const PathSkeleton&) = delete;

    BlobAllocator& m_Allocator;
    Skeleton* skeleton;
};

std::vector<uint32_t> NameHashes(std::initializer_list<const char*> names)
{
    std::vector<uint32_t> hashes;
    for (const char* name : names)
        hashes.push_back(ComputeStringCRC32(name));
    return hashes;
}

class AvatarRootSearch : public AnimatorBindingTest
{
protected:
    // A named game object's transform under parent.
    Transform* Node(const char* name, Transform* parent = nullptr)
    {
        return MakeGameObject(name, parent)->QueryTransform();
    }

    Transform* Search(const Skeleton& skeleton, const std::vector<uint32_t>& names, Transform& root, bool matchPaths)
    {
        return FindBestAvatarRoot(skeleton, names.data(), uint32_t(names.size()), root, matchPaths);
    }
};
} // namespace

TEST_F(AvatarRootSearch, PathsFindTheSubtreeOfTheSkeletonWhileNamesLookOneLevelDown)
{
    // Scene/Deep/Hips/Spine/Head holds the skeleton's paths; Scene/Flat has all three names as direct children.
    Transform* scene = Node("Scene");
    Transform* deep = Node("Deep", scene);
    Transform* spine = Node("Spine", Node("Hips", deep));
    Node("Head", spine);
    Transform* flat = Node("Flat", scene);
    for (const char* name : {"Hips", "Spine", "Head"})
        Node(name, flat);
    PathSkeleton skeleton(allocator, {"", "Hips", "Hips/Spine", "Hips/Spine/Head"}, {-1, 0, 1, 2});
    const std::vector<uint32_t> names = NameHashes({"Root", "Hips", "Spine", "Head"});

    EXPECT_EQ(CountMatchingSkeletonNodes(*deep, *skeleton.skeleton, 0, kEmptyPathHashState), 3u);
    EXPECT_EQ(CountMatchingSkeletonNodes(*flat, *skeleton.skeleton, 0, kEmptyPathHashState), 1u);
    EXPECT_EQ(CountMatchingChildNames(*deep, uint32_t(names.size()), names.data()), 1u);
    EXPECT_EQ(CountMatchingChildNames(*flat, uint32_t(names.size()), names.data()), 3u);
    EXPECT_EQ(Search(*skeleton.skeleton, names, *scene, true), deep);
    EXPECT_EQ(Search(*skeleton.skeleton, names, *scene, false), flat);
}

TEST_F(AvatarRootSearch, EqualScoresKeepTheEarlierTransform)
{
    // Two copies of Hips/Spine; in pre-order the first copy's parent comes first.
    Transform* scene = Node("Scene");
    Transform* first = Node("First", scene);
    Node("Spine", Node("Hips", first));
    Transform* second = Node("Second", scene);
    Node("Spine", Node("Hips", second));
    PathSkeleton skeleton(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
    const std::vector<uint32_t> names = NameHashes({"", "Hips", "Spine"});

    EXPECT_EQ(Search(*skeleton.skeleton, names, *scene, true), first);
    // By names First, its Hips, Second and its Hips tie with one child each.
    EXPECT_EQ(Search(*skeleton.skeleton, names, *scene, false), first);
}

TEST_F(AvatarRootSearch, ARootMatchingEveryNodeEndsTheSearch)
{
    // Root/X/Y matches the skeleton from Root.
    Transform* root = Node("Root");
    Transform* x = Node("X", root);
    Node("Y", x);
    PathSkeleton exact(allocator, {"", "X", "X/Y"}, {-1, 0, 1});
    EXPECT_EQ(CountMatchingSkeletonNodes(*root, *exact.skeleton, 0, kEmptyPathHashState), 2u);
    EXPECT_EQ(Search(*exact.skeleton, {}, *root, true), root);

    // Three more nodes named by the path "Y": X would match all three (its one child found from each start), more
    // than Root's two, but Root already matched as many nodes as there are transforms below it, so X is never
    // scored.
    PathSkeleton repeated(allocator, {"", "X", "X/Y", "Y", "Y", "Y"}, {-1, 0, 1, 0, 0, 0});
    EXPECT_EQ(CountMatchingSkeletonNodes(*x, *repeated.skeleton, 0, kEmptyPathHashState), 3u);
    EXPECT_EQ(Search(*repeated.skeleton, {}, *root, true), root);

    // The same by names: Root/E and Root/Y/F with E named three times and F four. Root scores 3, one per
    // transform below it, so Y (4) is never scored.
    Transform* named = Node("Named");
    Node("E", named);
    Transform* y = Node("Y", named);
    Node("F", y);
    const std::vector<uint32_t> names = NameHashes({"E", "E", "E", "F", "F", "F", "F"});
    PathSkeleton seven(allocator, {"", "", "", "", "", "", ""}, {-1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(CountMatchingChildNames(*y, uint32_t(names.size()), names.data()), 4u);
    EXPECT_EQ(Search(*seven.skeleton, names, *named, false), named);
}

TEST_F(AvatarRootSearch, NothingMatchingFindsNoRoot)
{
    Transform* root = Node("Root");
    Node("Tail", Node("Body", root));
    PathSkeleton skeleton(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
    const std::vector<uint32_t> names = NameHashes({"", "Hips", "Spine"});
    EXPECT_EQ(Search(*skeleton.skeleton, names, *root, true), nullptr);
    EXPECT_EQ(Search(*skeleton.skeleton, names, *root, false), nullptr);

    // An empty skeleton, or one whose arrays are missing, matches nothing either.
    Skeleton empty;
    EXPECT_EQ(Search(empty, names, *root, true), nullptr);
    EXPECT_EQ(Search(empty, names, *root, false), nullptr);
    Skeleton missingArrays;
    missingArrays.m_Count = 3;
    EXPECT_EQ(Search(missingArrays, names, *root, true), nullptr);
}

TEST_F(AvatarRootSearch, ChildSearchStartsAtTheGivenIndexAndWrapsAround)
{
    Transform* root = Node("Root");
    Transform* first = Node("Twin", root);
    Node("Other", root);
    Transform* third = Node("Twin", root);
    const uint32_t twin = PathHash("Twin");
    uint32_t state = 0;
    EXPECT_EQ(FindChildByPathHash(*root, kEmptyPathHashState, twin, 0, state), first);
    EXPECT_EQ(state, AppendPathHash(kEmptyPathHashState, "Twin"));
    EXPECT_EQ(FindChildByPathHash(*root, kEmptyPathHashState, twin, 1, state), third);
    EXPECT_EQ(FindChildByPathHash(*root, kEmptyPathHashState, twin, 4, state), third); // 4 mod 3
    // Below a parent path the child's path includes it.
    EXPECT_EQ(FindChildByPathHash(*root, AppendPathHash(kEmptyPathHashState, "Root"), PathHash("Root/Other"), 0,
                                  state),
              &root->GetChild(1));
    EXPECT_EQ(FindChildByPathHash(*root, kEmptyPathHashState, PathHash("Missing"), 0, state), nullptr);
    EXPECT_EQ(FindChildByPathHash(*third, kEmptyPathHashState, twin, 0, state), nullptr); // no children
}

TEST_F(AvatarRootSearch, SkeletonsWhoseParentsDoNotComeFirstStillEnd)
{
    // Node 1 names itself as its parent and node 2 a later node: stored data can say so. Neither is followed.
    Transform* root = Node("Root");
    Node("A", Node("A", root));
    PathSkeleton skeleton(allocator, {"", "A", "A/A", "A"}, {-1, 1, 3, 0});
    EXPECT_EQ(CountMatchingSkeletonNodes(*root, *skeleton.skeleton, 0, kEmptyPathHashState), 1u);
    // A start node beyond the skeleton matches nothing.
    EXPECT_EQ(CountMatchingSkeletonNodes(*root, *skeleton.skeleton, 7, kEmptyPathHashState), 0u);
}

TEST_F(AvatarRootSearch, VeryDeepHierarchiesDoNotUseTheCallStack)
{
    // A chain of transforms without game objects, each named by its class; the skeleton follows the chain.
    constexpr uint32_t kDepth = 100000;
    std::vector<Transform*> chain(kDepth);
    for (Transform*& transform : chain) {
        transform = Make<Transform>();
        transform->Reset();
    }
    for (size_t index = kDepth - 1; index > 0; --index)
        ASSERT_TRUE(chain[index]->LinkToParent(chain[index - 1]));
    Skeleton* skeleton = NewSkeleton(kDepth, 0, allocator);
    uint32_t state = kEmptyPathHashState;
    for (uint32_t node = 0; node < kDepth; ++node) {
        if (node > 0)
            state = AppendPathHash(state, chain[node]->GetName());
        skeleton->m_Node[node].m_ParentId = int32_t(node) - 1;
        skeleton->m_ID[node] = PathHashOfState(state);
    }

    dynamic_array<Transform*> listed;
    CollectTransformHierarchy(*chain.front(), listed);
    ASSERT_EQ(listed.size(), size_t(kDepth));
    EXPECT_EQ(listed.back(), chain.back());
    EXPECT_EQ(CountMatchingSkeletonNodes(*chain.front(), *skeleton, 0, kEmptyPathHashState), kDepth - 1);
    EXPECT_EQ(FindBestAvatarRoot(*skeleton, nullptr, 0, *chain.front(), true), chain.front());
    FreeSkeleton(skeleton, allocator);
}
