#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cstdint>

class ParticleArrays;
class Matrix4x4f;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// One triangle of a mesh source: its sub-mesh's colour, its area and its three vertex indices.
struct MeshTriangle
{
    PackedColor32 color;
    float area;
    uint16_t indices[3];
};

// Where new particles start and which way they head: twelve analytic shapes and three mesh sources.
class ShapeModule : public ParticleModule
{
public:
    static constexpr int kLayoutVersion = 2;
    enum ShapeType : int32_t
    {
        kSphere = 0,
        kSphereShell = 1,
        kHemisphere = 2,
        kHemisphereShell = 3,
        kConeBaseDisc = 4,
        kBox = 5,
        kMesh = 6,
        kConeBaseRim = 7,
        kConeVolume = 8,
        kConeVolumeFromRim = 9,
        kCircleSector = 10,
        kCircleArc = 11,
        kEdge = 12,
        kMeshRenderer = 13,
        kSkinnedMeshRenderer = 14,
    };
    static constexpr int32_t kLastShapeType = 14;
    static constexpr int32_t kLastPlacementMode = 2;
    static const char* GetTypeString() { return "ShapeModule"; }

    ShapeModule();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings stored values into range; run after every transfer. Shape type and placement mode select code
    // paths, so they never leave their ranges.
    void CheckConsistency();

    // Seeds the placement randoms from the system's seed (the next automatic one when it is 0).
    void ResetSeed(const ParticleSystemSettings& settings);
    // When the system wakes after loading: reseeds as ResetSeed does.
    void Attach(const ParticleSystemSettings& settings);
    // Places the particles [first, count) of the storage: shape position and direction carried through the
    // emission matrix; setAxis derives their axis of rotation from the shape when the storage has one.
    void PlaceParticles(const ParticleRuntimeState& state, ParticleArrays& particles, const Matrix4x4f& emissionMatrix,
                        uint32_t first, bool setAxis);
    // The finishing step shared by every shape: randomize (a new direction on the unit sphere), normalize, scale
    // the position, and keep the particle's speed.
    void FinishPlacement(const Matrix4x4f& emissionMatrix, const Vector3f& scale, ParticleArrays& particles, uint32_t n,
                         const Vector3f& position, const Vector3f& direction, bool randomize, bool setAxis);
    // Mesh sources, on the main thread. Resolves the source's mesh and bounds, clamps the material index and
    // rebuilds the triangles.
    void UpdateMeshSource();
    // The triangles and their total area from the resolved mesh; only triangles that name vertices of the mesh.
    void BuildTriangles();
    void ForgetMesh() { cachedMesh = PPtr<Mesh>(); }
    // Holds the mesh's shared data for the placements that follow (the update job reads it), until ReleaseMesh;
    // a skinned source also captures its pose, premultiplied by worldToLocal so skinned vertices land in the
    // system's space. A skinned mesh whose pose cannot be had is not held: it places nothing.
    void PrepareMesh(const Matrix4x4f& worldToLocal);
    void ReleaseMesh();
    // FinishPlacement, then the particle's colour tinted by the placement colour.
    void FinishPlacementWithColor(const Matrix4x4f& emissionMatrix, const Vector3f& scale, ParticleArrays& particles,
                                  uint32_t n, const Vector3f& position, const Vector3f& direction, PackedColor32 color,
                                  bool randomize, bool setAxis);
    // Grows the box [min, max] (shape space) by the emission volume and how far particles may travel from it.
    void ExpandBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float nearDistance, float farDistance) const;

    int32_t type;
    float radius;
    float angle;
    float length;
    float boxX;
    float boxY;
    float boxZ;
    float arc;
    int32_t placementMode;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    bool randomDirection;
    // Placement randoms; not stored.
    XorShiftRandom random;
    // Mesh sources; not stored. The mesh is kept by instance ID, so a destroyed mesh is never read.
    PPtr<Mesh> cachedMesh;
    AABB meshBounds;
    float meshArea;
    dynamic_array<MeshTriangle> triangles;
    // Held from PrepareMesh to ReleaseMesh.
    MeshGeometryData* sharedMeshData;
    SkinningState* skinningState;

private:
    void PlaceAnalytic(ParticleArrays& particles, const Matrix4x4f& emissionMatrix, const Vector3f& scale,
                       uint32_t first, bool setAxis);
    void PlaceOnMesh(ParticleArrays& particles, const Matrix4x4f& emissionMatrix, const Vector3f& scale, uint32_t first,
                     bool setAxis);
};

// Random weights of a triangle's corners: uniform over its surface, or over its edges.
Vector3f RandomBarycentric(XorShiftRandom& random);
Vector3f RandomEdgeBarycentric(XorShiftRandom& random);

// Uniform in [-halfExtents, halfExtents]; three draws used for z, then y, then x.
Vector3f RandomInBox(XorShiftRandom& random, const Vector3f& halfExtents);

template <typename TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    // The older cone base disc always spread its directions inside the cone.
    if (transfer.IsStoredVersionAtMost(1) && type == kConeBaseDisc)
        randomDirection = true;
}
