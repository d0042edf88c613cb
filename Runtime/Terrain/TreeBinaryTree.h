#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>
#include <memory>

class Mesh;

// Where a tree stands in the world and its box, from its prototype's bounds scaled by (width, height, width).
// Scales that are not numbers count as 0: such a tree has no size (its record is disabled).
Vector3f TreeWorldPosition(const TreeInstance& tree, const Vector3f& terrainPosition, const Vector3f& terrainSize);
AABB TreeLocalBounds(const TreeInstance& tree, const TreeDatabase::Prototype& prototype);
bool TreeHasNoSize(const TreeInstance& tree);
bool IsFinitePosition(const Vector3f& position);

// A binary spatial tree over a terrain's single-mesh trees: interior nodes split their trees by a vertical plane
// across the longer horizontal side, leaves hold up to a maximum of instance indices.
struct TreeBinaryTree
{
    explicit TreeBinaryTree(TreeDatabase* trees) : database(trees) {}
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    // Null when the database has no single-mesh tree.
    static std::unique_ptr<TreeBinaryTree> Build(TreeDatabase& trees, const Vector3f& terrainPosition,
                                                 const Vector3f& terrainSize, int leafMaximum);
    // Adds the database's last instance; false (nothing added) when its leaf already holds twice the maximum,
    // unless that leaf cannot split and the tree stands at its point. A tree at a non-finite place is not added.
    static bool Insert(TreeBinaryTree& root, const Vector3f& terrainPosition, const Vector3f& terrainSize,
                       int leafMaximum);

    bool IsLeaf() const { return !left; }
    // Destroys the leaf's billboard meshes (the first and the overflow ones) and sets the state to 0.
    void DestroyMesh();

    TreeDatabase* database;
    dynamic_array<int32_t> instances{kMemTerrain};
    MinMaxBounds bounds;
    PPtr<Mesh> mesh;
    // Billboard meshes past the first, for leaves holding more trees than one mesh takes.
    dynamic_array<PPtr<Mesh>> overflowMeshes{kMemTerrain};
    // The leaf's trees all stand at one point, so no plane splits them.
    bool unsplittable = false;
    int32_t meshSortDirection = 0;
    int32_t frameDirection = 0;
    int32_t meshState = 0;
    Vector3f planeNormal = Vector3f(0.0f, 0.0f, 0.0f);
    float planeDistance = 0.0f;
    std::unique_ptr<TreeBinaryTree> left;
    std::unique_ptr<TreeBinaryTree> right;
};
