#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cmath>

namespace {
constexpr float kDegenerateHalfSize = 1e-6f;

float FiniteScale(float scale)
{
    return std::isfinite(scale) ? scale : 0.0f;
}

struct Placement
{
    const dynamic_array<TreeInstance>& instances;
    const TreeDatabase::PrototypeVector& prototypes;
    Vector3f position;
    Vector3f size;

    Vector3f World(int32_t index) const { return TreeWorldPosition(instances[size_t(index)], position, size); }
    void AddBox(MinMaxBounds& box, int32_t index) const
    {
        const TreeInstance& tree = instances[size_t(index)];
        const AABB local = TreeLocalBounds(tree, prototypes[size_t(tree.index)]);
        const Vector3f w = World(index);
        box.Encapsulate(w + local.m_Center - local.m_Extent);
        box.Encapsulate(w + local.m_Center + local.m_Extent);
    }
};

void Split(TreeBinaryTree& node, const Placement& placement, int leafMaximum)
{
    node.bounds = MinMaxBounds();
    if (node.instances.empty())
        node.bounds = MinMaxBounds(placement.position, placement.position);
    for (int32_t index : node.instances)
        placement.AddBox(node.bounds, index);
    if (node.instances.size() <= size_t(leafMaximum))
        return;
    MinMaxBounds positions;
    for (int32_t index : node.instances)
        positions.Encapsulate(placement.World(index));
    const Vector3f half = positions.GetExtent();
    if (std::fabs(half.x) <= kDegenerateHalfSize && std::fabs(half.z) <= kDegenerateHalfSize) {
        node.unsplittable = true;
        return;
    }
    // A box of non-numbers has nothing to split by.
    if (!std::isfinite(half.x) || !std::isfinite(half.z))
        return;
    const Vector3f normal = half.x > half.z ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    const float distance = -Dot(normal, positions.GetCenter());
    auto left = std::make_unique<TreeBinaryTree>(node.database);
    auto right = std::make_unique<TreeBinaryTree>(node.database);
    for (int32_t index : node.instances)
        (Dot(normal, placement.World(index)) + distance > 0.0f ? left : right)->instances.push_back(index);
    if (left->instances.empty() || right->instances.empty())
        return;
    node.planeNormal = normal;
    node.planeDistance = distance;
    node.instances.clear();
    node.instances.shrink_to_fit();
    Split(*left, placement, leafMaximum);
    Split(*right, placement, leafMaximum);
    node.left = std::move(left);
    node.right = std::move(right);
}
} // namespace

Vector3f TreeWorldPosition(const TreeInstance& tree, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    return Vector3f(terrainPosition.x + tree.position.x * terrainSize.x,
                    terrainPosition.y + tree.position.y * terrainSize.y,
                    terrainPosition.z + tree.position.z * terrainSize.z);
}

AABB TreeLocalBounds(const TreeInstance& tree, const TreeDatabase::Prototype& prototype)
{
    const float w = FiniteScale(tree.widthScale);
    const float h = FiniteScale(tree.heightScale);
    const AABB& b = prototype.bounds;
    return AABB(Vector3f(b.m_Center.x * w, b.m_Center.y * h, b.m_Center.z * w),
                Vector3f(b.m_Extent.x * w, b.m_Extent.y * h, b.m_Extent.z * w));
}

bool IsFinitePosition(const Vector3f& position)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

bool TreeHasNoSize(const TreeInstance& tree)
{
    return FiniteScale(tree.widthScale) == 0.0f || FiniteScale(tree.heightScale) == 0.0f;
}

TreeBinaryTree::~TreeBinaryTree()
{
    DestroyMesh();
}

void TreeBinaryTree::DestroyMesh()
{
    if (Object* object = FindObjectInInstanceIDMap(mesh.GetInstanceID()))
        DeleteObject(object);
    for (const PPtr<Mesh>& extra : overflowMeshes)
        if (Object* object = FindObjectInInstanceIDMap(extra.GetInstanceID()))
            DeleteObject(object);
    overflowMeshes.clear();
    mesh = PPtr<Mesh>();
    meshState = 0;
}

std::unique_ptr<TreeBinaryTree> TreeBinaryTree::Build(TreeDatabase& trees, const Vector3f& terrainPosition,
                                                      const Vector3f& terrainSize, int leafMaximum)
{
    const dynamic_array<TreeInstance>& instances = trees.GetInstances();
    const TreeDatabase::PrototypeVector& prototypes = trees.GetPrototypes();
    auto root = std::make_unique<TreeBinaryTree>(&trees);
    for (size_t i = 0; i < instances.size(); ++i) {
        const int32_t prototype = instances[i].index;
        // A tree at a non-finite place could be neither split nor culled: it never enters the tree.
        if (prototype >= 0 && size_t(prototype) < prototypes.size() &&
            prototypes[size_t(prototype)].kind == TreeDatabase::kPrototypeSingleMesh &&
            IsFinitePosition(TreeWorldPosition(instances[i], terrainPosition, terrainSize)))
            root->instances.push_back(int32_t(i));
    }
    if (root->instances.empty())
        return nullptr;
    Split(*root, Placement{instances, prototypes, terrainPosition, terrainSize}, leafMaximum);
    return root;
}

bool TreeBinaryTree::Insert(TreeBinaryTree& root, const Vector3f& terrainPosition, const Vector3f& terrainSize,
                            int leafMaximum)
{
    TreeDatabase& trees = *root.database;
    const dynamic_array<TreeInstance>& instances = trees.GetInstances();
    if (instances.empty())
        return false;
    const int32_t added = int32_t(instances.size() - 1);
    const int32_t prototype = instances.back().index;
    if (prototype < 0 || size_t(prototype) >= trees.GetPrototypes().size())
        return false;
    const Placement placement{instances, trees.GetPrototypes(), terrainPosition, terrainSize};
    const Vector3f w = placement.World(added);
    if (!IsFinitePosition(w))
        return true;
    TreeBinaryTree* node = &root;
    for (;;) {
        placement.AddBox(node->bounds, added);
        if (node->IsLeaf())
            break;
        node = Dot(node->planeNormal, w) + node->planeDistance > 0.0f ? node->left.get() : node->right.get();
    }
    node->meshSortDirection = -1;
    node->DestroyMesh();
    if (node->instances.empty()) {
        node->instances.push_back(added);
        node->bounds = MinMaxBounds();
        placement.AddBox(node->bounds, added);
        return true;
    }
    // A leaf of trees at one point would be rebuilt into the same leaf on every insertion: it takes the tree.
    const bool samePoint = node->unsplittable && placement.World(node->instances.front()) == w;
    if (node->instances.size() >= size_t(leafMaximum) * 2 && !samePoint)
        return false;
    if (!samePoint)
        node->unsplittable = false;
    node->instances.push_back(added);
    placement.AddBox(node->bounds, added);
    return true;
}
