// A 32 x 32 cloth with one fixed row falling onto two spheres for 300 frames: the cloth component's update, the cloth
// scene's step and the write-back into a skinned output, against a btSoftBody patch stepped directly with the same
// nodes, links (the same cooked fabric), iterations and sphere collision objects, followed by the same plain passes
// (motion constraints, tethers, sphere push-out) and the normals written into the same output. Each side checks the
// sum of its final node heights: the sheet hung down, nothing fell through.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int kSide = 32;
constexpr int kNodes = kSide * kSide;
constexpr float kSize = 2.0f;
constexpr int kFrames = 300;
constexpr float kStep = 0.02f;
constexpr float kDamping = 0.5f;
constexpr float kGravity = -9.81f;
constexpr int kStride = 24;
constexpr float kSphereRadius = 0.4f;
const btVector3 kSpheres[2] = {btVector3(-0.6f, -1.0f, -0.5f), btVector3(-0.6f, -1.0f, 0.5f)};

// The sheet in the x-z plane from x = 0 towards -x; the row at x = 0 is fixed.
struct Sheet
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> triangles;
    Sheet()
    {
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                points.push_back(Vector3f(-kSize * i / (kSide - 1), 0, kSize * j / (kSide - 1) - kSize / 2));
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                const auto a = uint16_t(i * kSide + j), b = uint16_t(a + 1), c = uint16_t(a + kSide),
                           d = uint16_t(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    static bool Fixed(int node) { return node < kSide; }
};

// The heights' sum of a sheet that hung down: every free row below the fixed one, none below the spheres' floor.
void CheckHung(benchmark::State& state, double sumY, bool allFinite)
{
    CheckWork(state, allFinite, "the nodes are finite") &&
        CheckWork(state, sumY < -0.3 * kNodes && sumY > -kSize * kNodes, "the node heights sum to a hanging sheet");
}

// ---- the engine ----

void RegisterClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterPhysicsClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterMaterialClassCallbacks();
}

Mesh* MakeMesh(const Sheet& sheet)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    VertexData& data = mesh->GetVertexData();
    data.Resize(kNodes, mask, 0, kSkinnedStreamsLayout, kDefaultChannelFormats);
    for (int i = 0; i < kNodes; ++i) {
        uint32_t stride = 0;
        const float normal[3] = {0, 1, 0};
        std::memcpy(data.GetChannelData(kShaderChannelVertex, uint32_t(i), stride), &sheet.points[size_t(i)],
                    sizeof(Vector3f));
        std::memcpy(data.GetChannelData(kShaderChannelNormal, uint32_t(i), stride), normal, sizeof normal);
    }
    MeshGeometryData& shared = mesh->GetSharedData();
    shared.subMeshes.resize(1);
    shared.subMeshes[0].indexCount = uint32_t(sheet.triangles.size());
    shared.subMeshes[0].vertexCount = kNodes;
    shared.indexBuffer.resize_initialized(sheet.triangles.size() * sizeof(uint16_t));
    std::memcpy(shared.indexBuffer.data(), sheet.triangles.data(), shared.indexBuffer.size());
    mesh->SetBounds(AABB(Vector3f(-kSize / 2, 0, 0), Vector3f(kSize / 2, 0, kSize / 2)));
    return mesh;
}

void BM_ClothThroughTheEngine(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    auto* manager = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    auto* time =
        static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    time->SetCaptureFramerate(int(std::lround(1.0f / kStep)));
    const Sheet sheet;
    Mesh* mesh = MakeMesh(sheet);
    std::vector<ClothConstrainCoefficients> coefficients(kNodes);
    for (int i = 0; i < kSide; ++i)
        coefficients[size_t(i)].maxDistance = 0;
    // The skinned output the renderer's cloth pass would hand over: the mesh's first stream.
    const VertexData& data = mesh->GetVertexData();
    const std::vector<uint8_t> rest(data.GetDataPtr(), data.GetDataPtr() + size_t(kStride) * kNodes);

    double sumY = 0;
    bool finite = false;
    for (auto _ : state) {
        state.PauseTiming();
        GameObject* owner =
            CreateGameObjectWithComponents("Flag", "Transform", "SkinnedMeshRenderer", "Cloth", nullptr);
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(owner->FindComponentExactClass(SkinnedMeshRenderer::kClassID));
        auto* cloth = static_cast<Cloth*>(owner->FindComponentExactClass(Cloth::kClassID));
        renderer->SetMesh(mesh);
        // Made once for the mesh, then again with the coefficients (one per particle).
        cloth->Initialize();
        if (!CheckWork(state, cloth->SetCoefficients(coefficients.data(), coefficients.size()),
                       "the cloth takes one coefficient per particle"))
            break;
        cloth->SetDamping(kDamping);
        cloth->Initialize();
        dynamic_array<ClothSphereColliderPair> pairs(kMemDynamicArray);
        std::vector<GameObject*> balls;
        for (const btVector3& centre : kSpheres) {
            GameObject* ball = CreateGameObjectWithComponents("Ball", "Transform", "SphereCollider", nullptr);
            ball->QueryTransform()->SetPosition(Vector3f(centre.x(), centre.y(), centre.z()));
            auto* sphere = static_cast<SphereCollider*>(ball->FindComponentExactClass(SphereCollider::kClassID));
            sphere->SetRadius(kSphereRadius);
            pairs.push_back({PPtr<SphereCollider>(sphere), PPtr<SphereCollider>()});
            balls.push_back(ball);
        }
        cloth->SetSphereColliders(pairs);
        std::vector<uint8_t> output = rest;
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            time->Update();
            cloth->LateUpdate();
            cloth->WriteClothVertices(output.data(), output.data() + 12, nullptr, kStride, false);
            manager->UpdateCloth();
        }
        state.PauseTiming();
        sumY = 0;
        finite = true;
        for (int i = 0; i < kNodes; ++i) {
            Vector3f p;
            std::memcpy(&p, output.data() + size_t(i) * kStride, sizeof p);
            sumY += p.y;
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        }
        KeepInMemory(sumY);
        cloth->Release();
        DestroyGameObjectHierarchy(*owner);
        for (GameObject* ball : balls)
            DestroyGameObjectHierarchy(*ball);
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    CheckHung(state, sumY, finite);
}

// ---- Bullet directly ----

struct BulletPatch
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::unique_ptr<btSoftBody> body;
    btSphereShape sphereShape{kSphereRadius};
    btCollisionObject spheres[2];
    std::vector<PxU32> tetherAnchors;
    std::vector<float> tetherLengths;
    const Sheet& sheet;

    explicit BulletPatch(const Sheet& cooked) : sheet(cooked)
    {
        world.getWorldInfo().m_gravity.setZero();
        world.setGravity(btVector3(0, 0, 0));
        // The same fabric the engine's cloth gets: cooked from the same sheet.
        std::vector<PxClothParticle> particles(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            const Vector3f& p = sheet.points[size_t(i)];
            particles[size_t(i)] = {PxVec3(p.x, p.y, p.z), Sheet::Fixed(i) ? 0.0f : 1.0f};
        }
        PxClothMeshDesc desc;
        desc.points = {kNodes, sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {kNodes, sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {uint32_t(sheet.triangles.size() / 3), 6, sheet.triangles.data()};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        PxFabricCookerImpl cooker;
        cooker.cook(desc, PxVec3(0, kGravity, 0), true);
        const PxClothFabricDesc fabric = cooker.getDescriptor();
        std::vector<btVector3> positions(kNodes);
        std::vector<btScalar> masses(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            positions[size_t(i)] = btVector3(particles[size_t(i)].pos.x, 0, particles[size_t(i)].pos.z);
            masses[size_t(i)] = Sheet::Fixed(i) ? 0.0f : 1.0f;
        }
        body = std::make_unique<btSoftBody>(&world.getWorldInfo(), kNodes, positions.data(), masses.data());
        body->getCollisionShape()->setMargin(0.02f);
        body->setActivationState(DISABLE_DEACTIVATION);
        btSoftBody::Material* materials[PxClothFabricPhaseType::eCOUNT] = {};
        for (int type = PxClothFabricPhaseType::eVERTICAL; type < PxClothFabricPhaseType::eCOUNT; ++type)
            materials[type] = body->appendMaterial();
        materials[PxClothFabricPhaseType::eBENDING]->m_kLST = 1e-4f;
        PxU32 first = 0;
        for (PxU32 phase = 0; phase < fabric.nbPhases; ++phase) {
            const PxU32 last = fabric.sets[fabric.phases[phase].setIndex];
            for (PxU32 k = first; k < last; ++k) {
                const PxU32 a = fabric.indices[2 * k], b = fabric.indices[2 * k + 1];
                if (a == b || (masses[a] == 0 && masses[b] == 0))
                    continue;
                body->appendLink(int(a), int(b), materials[fabric.phases[phase].phaseType]);
                body->m_links[body->m_links.size() - 1].m_rl = fabric.restvalues[k];
            }
            first = last;
        }
        body->updateLinkConstants();
        tetherAnchors.assign(fabric.tetherAnchors, fabric.tetherAnchors + fabric.nbTethers);
        tetherLengths.assign(fabric.tetherLengths, fabric.tetherLengths + fabric.nbTethers);
        body->m_cfg.kDP = 1.0f - std::pow(1.0f - kDamping, kStep / 0.1f);
        body->m_cfg.kDF = 0.5f;
        body->m_cfg.piterations = int(std::lround(120.0f * kStep));
        world.addSoftBody(body.get());
        for (int s = 0; s < 2; ++s) {
            spheres[s].setCollisionShape(&sphereShape);
            spheres[s].setWorldTransform(btTransform(btQuaternion::getIdentity(), kSpheres[s]));
            world.addCollisionObject(&spheres[s]);
        }
    }
    ~BulletPatch()
    {
        for (btCollisionObject& sphere : spheres)
            world.removeCollisionObject(&sphere);
        world.removeSoftBody(body.get());
    }

    // After the step, plainly: the fixed row back on its rest place, tethers, the spheres pushing nodes out, each
    // correction dropping the velocity into it; then the normals and the output.
    static void MoveTo(btSoftBody::Node& node, const btVector3& to)
    {
        const btVector3 correction = to - node.m_x;
        node.m_x = to;
        if (correction.length2() > 0) {
            const btVector3 n = correction.normalized();
            const btScalar into = node.m_v.dot(n);
            if (into < 0)
                node.m_v -= n * into;
        }
    }
    void Frame(std::vector<uint8_t>& output)
    {
        const btVector3 gravity(0, kGravity, 0);
        for (int i = 0; i < kNodes; ++i)
            if (body->m_nodes[i].m_im > 0)
                body->m_nodes[i].m_f += gravity / body->m_nodes[i].m_im;
        world.stepSimulation(kStep, 0, kStep);
        for (int i = 0; i < kNodes; ++i) {
            btSoftBody::Node& node = body->m_nodes[i];
            if (Sheet::Fixed(i)) {
                const Vector3f& p = sheet.points[size_t(i)];
                MoveTo(node, btVector3(p.x, p.y, p.z));
                continue;
            }
            const btVector3 anchor = body->m_nodes[int(tetherAnchors[size_t(i)])].m_x;
            const btVector3 d = node.m_x - anchor;
            const btScalar length = d.length();
            if (length > tetherLengths[size_t(i)] && length > 0)
                MoveTo(node, node.m_x - d * (1 - tetherLengths[size_t(i)] / length));
            for (const btVector3& centre : kSpheres) {
                const btVector3 out = node.m_x - centre;
                if (out.length2() < kSphereRadius * kSphereRadius && out.length2() > 0)
                    MoveTo(node, centre + out * (kSphereRadius / out.length()));
            }
        }
        std::vector<Vector3f> normals(kNodes, Vector3f(0, 0, 0));
        for (size_t t = 0; t + 2 < sheet.triangles.size(); t += 3) {
            const btVector3& a = body->m_nodes[sheet.triangles[t]].m_x;
            const btVector3& b = body->m_nodes[sheet.triangles[t + 1]].m_x;
            const btVector3& c = body->m_nodes[sheet.triangles[t + 2]].m_x;
            const btVector3 n = (b - a).cross(c - a);
            for (size_t k = 0; k < 3; ++k)
                normals[sheet.triangles[t + k]] = normals[sheet.triangles[t + k]] + Vector3f(n.x(), n.y(), n.z());
        }
        for (int i = 0; i < kNodes; ++i) {
            const btVector3& x = body->m_nodes[i].m_x;
            const Vector3f p(x.x(), x.y(), x.z());
            const float length = Magnitude(normals[size_t(i)]);
            const Vector3f n = length > 1e-5f ? normals[size_t(i)] / length : Vector3f(0, 0, 0);
            std::memcpy(output.data() + size_t(i) * kStride, &p, sizeof p);
            std::memcpy(output.data() + size_t(i) * kStride + 12, &n, sizeof n);
        }
    }
};

void BM_ClothBulletDirect(benchmark::State& state)
{
    const Sheet sheet;
    double sumY = 0;
    bool finite = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto patch = std::make_unique<BulletPatch>(sheet);
        std::vector<uint8_t> output(size_t(kStride) * kNodes);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            patch->Frame(output);
        state.PauseTiming();
        sumY = 0;
        finite = true;
        for (int i = 0; i < kNodes; ++i) {
            Vector3f p;
            std::memcpy(&p, output.data() + size_t(i) * kStride, sizeof p);
            sumY += p.y;
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        }
        KeepInMemory(sumY);
        patch.reset();
        state.ResumeTiming();
    }
    CheckHung(state, sumY, finite);
}

BENCHMARK(BM_ClothThroughTheEngine)->Name("Cloth/ThroughTheEngine")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ClothBulletDirect)->Name("Cloth/BulletDirect")->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio cloth through the engine / Bullet direct = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Cloth/ThroughTheEngine/iterations:1", "Cloth/BulletDirect/iterations:1"));
    });
}
