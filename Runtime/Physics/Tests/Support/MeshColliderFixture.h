#pragma once

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <cstring>
#include <vector>

// One sub-mesh of a test mesh: its topology and indices.
struct TestSubMesh
{
    int topology = 0;
    std::vector<uint16_t> indices;
};

// A running kit and manager with meshes, mesh colliders and the module's interface published.
class MeshPhysicsTest : public PhysicsSceneTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        RegisterPhysicsClassCallbacks();
        RegisterMeshClassCallbacks();
    }
    void RegisterMoreMessages() override { MeshCollider::InitializeClass(); }

    void SetUp() override
    {
        PhysicsSceneTest::SetUp();
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
    }
    void TearDown() override
    {
        PhysicsSceneTest::TearDown();
        ModuleCallbacks::Get().cleanup.Invoke();
    }

    Mesh& MakeMesh(const char* name, const std::vector<Vector3f>& points, const std::vector<TestSubMesh>& subMeshes)
    {
        Mesh& mesh = *Produce<Mesh>();
        mesh.SetName(name);
        mesh.SetVertices(points.data(), points.size());
        MeshGeometryData& data = mesh.GetSharedData();
        data.subMeshes.clear();
        data.indexBuffer.clear_dealloc();
        for (const TestSubMesh& spec : subMeshes) {
            SubMesh subMesh;
            subMesh.topology = spec.topology;
            subMesh.firstByte = static_cast<uint32_t>(data.indexBuffer.size());
            subMesh.indexCount = static_cast<uint32_t>(spec.indices.size());
            const size_t at = data.indexBuffer.size();
            data.indexBuffer.resize_initialized(at + spec.indices.size() * sizeof(uint16_t));
            if (!spec.indices.empty())
                std::memcpy(data.indexBuffer.data() + at, spec.indices.data(), spec.indices.size() * sizeof(uint16_t));
            data.subMeshes.push_back(subMesh);
        }
        return mesh;
    }

    // The unit cube as a model importer writes it: four vertices per face (24), two triangles per face.
    Mesh& MakeCube(const char* name = "Cube")
    {
        std::vector<Vector3f> points;
        std::vector<uint16_t> indices;
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-0.5f, 0.5f}) {
                const uint16_t first = static_cast<uint16_t>(points.size());
                for (int corner = 0; corner < 4; ++corner) {
                    Vector3f p;
                    p[axis] = side;
                    p[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
                    p[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
                    points.push_back(p);
                }
                for (uint16_t i : {0, 1, 2, 2, 1, 3})
                    indices.push_back(static_cast<uint16_t>(first + i));
            }
        }
        return MakeMesh(name, points, {{0, indices}});
    }

    MeshCollider& AddMeshCollider(GameObject& gameObject, Mesh& mesh, bool convex = false)
    {
        auto* collider = static_cast<MeshCollider*>(AddComponentByName(gameObject, "MeshCollider"));
        collider->SetConvex(convex);
        collider->SetSharedMesh(PPtr<Mesh>(&mesh));
        return *collider;
    }
};
