#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// One input of a combination: a sub-mesh of a mesh, moved by a matrix.
struct CombineInstance
{
    Mesh* mesh = nullptr;
    // When set, its channels win over the mesh's channels of the same kind; it must have the same vertex count.
    Mesh* additionalStreamMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = IdentityMatrix();
    // Scale x, scale y, offset x, offset y of the second and third coordinate sets.
    Vector4f lightmapScaleOffset{1, 1, 0, 0};
    Vector4f realtimeLightmapScaleOffset{1, 1, 0, 0};
    // For callers that place the instance themselves; combining uses running offsets.
    int32_t vertexOffset = 0;

    static Matrix4x4f IdentityMatrix()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
};

using CombineInstances = dynamic_array<CombineInstance>;

// The most vertices a combined mesh takes: its indices are 16-bit.
constexpr uint64_t kMaxCombinedVertexCount = 65535;

// Builds the target out of the instances' sub-meshes: their vertex channels merged, each moved by its matrix when
// useMatrices, their bones and indices rebased, mirrored ones rewound; one sub-mesh for all (mergeSubMeshes) or
// one per instance. A target that is not readable, that is among the inputs, or that would get more than 65535
// vertices is reported and left unchanged; inputs that cannot be read are skipped with a warning.
void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices);

// The steps of CombineMeshes on the instances it selected.
// False, with a report, when the target's vertices could not be made (it is then left empty).
bool CombineMeshVertices(const CombineInstances& selected, const char* targetName, Mesh& target, bool useMatrices);
void CombineMeshIndices(const CombineInstances& selected, Mesh& target, bool mergeSubMeshes);
void CombineBoneWeights(const CombineInstances& selected, Mesh& target);

// Static batching: the vertices of every usable instance (as CombineMeshes selects them), in order, moved by their
// matrices, into the target under the name. False, with a report, when nothing could be written.
bool CombineMeshVerticesForStaticBatching(const CombineInstance* instances, size_t count, const char* targetName,
                                          Mesh& target);
// Static batching: one sub-mesh per usable instance, its triangles rebased by the instance's own vertex offset
// into the target's vertices (an instance whose vertices would not lie inside the target is skipped, reported).
void CombineMeshIndicesForStaticBatching(const CombineInstance* instances, size_t count, Mesh& target);
