#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>
#include <string>

class Mesh;

// Bit 2 of the transform flags: the transform mirrors, so the winding flips.
constexpr int kCollisionMeshMirrored = 4;

// Positions (welded) and triangle indices of a mesh, all sub-meshes in order; remap gives each input vertex its
// welded number. False (with the mesh's error) when the mesh has no usable collision data.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap);

// What every message about the mesh ends with: its hierarchy path (when it has an owner), asset path and name.
std::string GetMeshMessageContext(const Mesh& mesh);

// The bytes between the cooker and mesh creation: written by the cooker into a buffer of its own, or read from
// a caller's buffer (never freed here). Reads stop at the written size.
class CollisionMeshStream : public PxOutputStream, public PxInputStream
{
public:
    // Null buffer: an owned buffer of that capacity. Otherwise the caller's `capacity` bytes, all of them data.
    CollisionMeshStream(uint8_t* buffer, uint32_t capacity);
    ~CollisionMeshStream() override;
    CollisionMeshStream(const CollisionMeshStream&) = delete;
    CollisionMeshStream& operator=(const CollisionMeshStream&) = delete;

    PxU32 write(const void* source, PxU32 count) override;
    PxU32 read(void* destination, PxU32 count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenSize() const { return m_WrittenSize; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenSize = 0;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};

// Extracts, transforms (nonzero flags: the 3x3 part of the matrix) and cooks into the stream.
bool CookCollisionMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformFlags,
                               CollisionMeshStream& stream);
// A new kit convex or triangle mesh (the caller's), or null.
PxBase* CreateKitCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformFlags);
// The cooked bytes without transform, the cooker's target platform set for this cook only; empty on failure.
void CookCollisionMeshBytes(Mesh& mesh, bool convex, bool targetPlatform, dynamic_array<uint8_t>& bytes);
// A kit mesh from a mesh's baked bytes, or null when the kit refuses them.
PxBase* CreateKitMeshFromCookedData(bool convex, const void* bytes, int byteCount);
