// Cloth: the fabric cooker, fabrics and cloth actors on Bullet's soft bodies. Each cloth is simulated in its own
// frame (its global pose): gravity is turned into that frame, collision spheres and capsules are collision objects
// there, and only the cloth's own objects meet it. What Bullet lacks runs plainly after its step: motion and
// separation constraints, tethers, and a push out of the collision volumes.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <cfloat>
#include <memory>

using namespace physicskit;

namespace {
constexpr PxU32 kMaxParticles = 65536;
constexpr PxU32 kMaxSpheres = 32;
constexpr PxU32 kMaxCapsules = 32;
// Link stiffness Bullet divides by: a phase of stiffness 0 keeps a trace of it.
constexpr float kMinLinkStiffness = 1e-4f;
// Steps below the sleep speed before a cloth sleeps.
constexpr int kStepsToSleep = 20;

const PxVec3& PointAt(const PxBoundedData& data, PxU32 index)
{
    return *reinterpret_cast<const PxVec3*>(static_cast<const uint8_t*>(data.data) + size_t(index) * data.stride);
}

float InvMassAt(const PxBoundedData& data, PxU32 index)
{
    return *reinterpret_cast<const float*>(static_cast<const uint8_t*>(data.data) + size_t(index) * data.stride);
}

PxU32 IndexAt(const PxClothMeshDesc& desc, PxU32 triangle, int corner)
{
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data) + size_t(triangle) * desc.triangles.stride;
    if (desc.flags & PxMeshFlag::e16_BIT_INDICES)
        return reinterpret_cast<const uint16_t*>(base)[corner];
    return reinterpret_cast<const PxU32*>(base)[corner];
}

btVector3 RotateInverse(const PxQuat& q, const btVector3& v)
{
    return quatRotate(btQuaternion(q.x, q.y, q.z, q.w).inverse(), v);
}

// Every collision volume of a cloth, and the cloth's soft body, carry the cloth: only those pairs meet.
struct SameClothFilter : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const auto* a = static_cast<btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<btCollisionObject*>(proxy1->m_clientObject);
        return a->getUserPointer() && a->getUserPointer() == b->getUserPointer();
    }
};
} // namespace

namespace physicskit {
struct ClothWorld
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    SameClothFilter filter;
    ClothWorld()
    {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // Gravity and accelerations reach the nodes as forces, in each cloth's own frame.
        world.getWorldInfo().m_gravity.setZero();
        world.setGravity(btVector3(0, 0, 0));
    }
};

struct CollisionVolume
{
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
};

struct ClothImpl
{
    PxCloth* self = nullptr;
    PxClothFabric* fabric = nullptr;
    PxScene* scene = nullptr;
    // The particles while the cloth has no soft body; the soft body's nodes hold them after.
    std::vector<PxClothParticle> particles;
    std::vector<PxClothParticle> previous;
    btSoftBody* body = nullptr;
    btSoftBody::Material* phaseMaterials[PxClothFabricPhaseType::eCOUNT] = {};
    std::vector<PxClothParticle> lockBuffer, lockPrevious;
    PxClothParticleData lock;
    bool locked = false;
    PxTransform pose;
    PxTransform target;
    bool hasTarget = false;
    std::vector<PxClothParticleMotionConstraint> motion;
    std::vector<PxClothParticleSeparationConstraint> separation;
    std::vector<PxClothCollisionSphere> spheres;
    std::vector<std::pair<PxU32, PxU32>> capsules;
    std::vector<CollisionVolume> volumes;
    bool volumesDirty = true;
    PxClothStretchConfig stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig tether;
    PxU32 actorFlags = 0;
    PxVec3 damping = PxVec3(0, 0, 0);
    PxVec3 linearInertia = PxVec3(1, 1, 1);
    PxVec3 angularInertia = PxVec3(1, 1, 1);
    PxReal friction = 0.0f;
    PxReal collisionMassScale = 0.0f;
    PxU32 clothFlags = 0;
    std::vector<PxU32> virtualIndices;
    std::vector<PxVec3> virtualWeights;
    PxReal solverFrequency = 60.0f;
    PxReal sleepVelocity = 0.0f;
    PxVec3 acceleration = PxVec3(0, 0, 0);
    bool sleeping = false;
    bool inWorld = false;
    int slowSteps = 0;
    // Set once the link constants were worked out for the body's stiffnesses.
    bool linkConstantsMade = false;

    PxU32 Count() const { return static_cast<PxU32>(particles.size()); }
    void ReadParticles(std::vector<PxClothParticle>& current, std::vector<PxClothParticle>& last) const
    {
        current = particles;
        last = previous;
        if (!body)
            return;
        for (PxU32 i = 0; i < Count(); ++i) {
            const btSoftBody::Node& node = body->m_nodes[static_cast<int>(i)];
            current[i] = {FromBullet(node.m_x), node.m_im};
            last[i] = {FromBullet(node.m_q), node.m_im};
        }
    }
    // With keepUnchanged, a node whose particle comes back as it was read keeps its velocity: a lock that only
    // reads must not stop the cloth.
    void WriteParticles(const PxClothParticle* current, const PxClothParticle* last, bool keepUnchanged = false)
    {
        for (PxU32 i = 0; i < Count(); ++i) {
            particles[i] = current[i];
            previous[i] = last ? last[i] : current[i];
        }
        if (!body)
            return;
        bool massChanged = false;
        for (PxU32 i = 0; i < Count(); ++i) {
            btSoftBody::Node& node = body->m_nodes[static_cast<int>(i)];
            if (keepUnchanged && node.m_x == ToBullet(particles[i].pos) && node.m_q == ToBullet(previous[i].pos) &&
                node.m_im == particles[i].invWeight)
                continue;
            node.m_x = ToBullet(particles[i].pos);
            node.m_q = ToBullet(previous[i].pos);
            node.m_v.setZero();
            if (node.m_im != particles[i].invWeight) {
                body->setMass(static_cast<int>(i), particles[i].invWeight > 0 ? 1.0f / particles[i].invWeight : 0.0f);
                massChanged = true;
            }
        }
        // The link constants follow the masses (and the stiffnesses, which ApplyConfig keeps).
        if (massChanged)
            body->updateLinkConstants();
    }
    void MakeBody(ClothWorld& world);
    void ApplyConfig(float dt);
    void SyncVolumes(ClothWorld& world);
    void DropVolumes(ClothWorld* world);
    void PrepareStep(float dt);
    void AfterStep(float dt);
};
} // namespace physicskit

// ---- the cooker ----

bool PxFabricCookerImpl::cook(const PxClothMeshDesc& desc, PxVec3 gravity, bool)
{
    Enter("PxFabricCookerImpl::cook", Format("points=%u triangles=%u", desc.points.count, desc.triangles.count));
    const PxU32 count = desc.points.count;
    const PxU32 indexSize = (desc.flags & PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    if (!desc.points.data || count == 0 || count > kMaxParticles || desc.points.stride < sizeof(PxVec3) ||
        (desc.invMasses.data && desc.invMasses.stride < sizeof(float)) ||
        (desc.triangles.count && (!desc.triangles.data || desc.triangles.stride < 3 * indexSize)))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxFabricCookerImpl::cook", "invalid mesh description"), false;
    std::vector<PxU32> triangles(size_t(desc.triangles.count) * 3);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        for (int c = 0; c < 3; ++c) {
            triangles[t * 3 + c] = IndexAt(desc, t, c);
            if (triangles[t * 3 + c] >= count)
                return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxFabricCookerImpl::cook", "index out of range"), false;
        }
    std::vector<PxVec3> points(count);
    std::vector<float> invMasses(count, 1.0f);
    for (PxU32 i = 0; i < count; ++i) {
        points[i] = PointAt(desc.points, i);
        if (desc.invMasses.data)
            invMasses[i] = InvMassAt(desc.invMasses, i);
        if (!points[i].isFinite() || !IsFinite(invMasses[i]))
            return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxFabricCookerImpl::cook", "non-finite point"), false;
    }
    const btVector3 down = ToBullet(gravity).length2() > 0 ? ToBullet(gravity).normalized() : btVector3(0, -1, 0);

    // Edges once each (lower index first), with the opposite corners of the triangles that share them.
    std::map<std::pair<PxU32, PxU32>, std::vector<PxU32>> edges;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int c = 0; c < 3; ++c) {
            const PxU32 a = triangles[t + c], b = triangles[t + (c + 1) % 3], o = triangles[t + (c + 2) % 3];
            if (a == b)
                continue;
            edges[{std::min(a, b), std::max(a, b)}].push_back(o);
        }
    std::vector<std::pair<PxU32, PxU32>> phaseLinks[PxClothFabricPhaseType::eCOUNT];
    for (const auto& [edge, opposite] : edges) {
        const btVector3 along = ToBullet(points[edge.second]) - ToBullet(points[edge.first]);
        const bool vertical = along.length2() > 0 && std::fabs(along.normalized().dot(down)) > 0.7071f;
        phaseLinks[vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL].push_back(edge);
        for (size_t i = 0; i + 1 < opposite.size(); ++i)
            if (opposite[i] != opposite[i + 1])
                phaseLinks[PxClothFabricPhaseType::eBENDING].push_back(
                    {std::min(opposite[i], opposite[i + 1]), std::max(opposite[i], opposite[i + 1])});
    }
    m_Particles = count;
    m_Phases.clear();
    m_Sets.clear();
    m_Indices.clear();
    m_RestValues.clear();
    for (int type = PxClothFabricPhaseType::eVERTICAL; type <= PxClothFabricPhaseType::eBENDING; ++type) {
        if (phaseLinks[type].empty())
            continue;
        m_Phases.push_back({static_cast<PxClothFabricPhaseType::Enum>(type), static_cast<PxU32>(m_Sets.size())});
        for (const auto& [a, b] : phaseLinks[type]) {
            m_Indices.push_back(a);
            m_Indices.push_back(b);
            m_RestValues.push_back((ToBullet(points[a]) - ToBullet(points[b])).length());
        }
        m_Sets.push_back(static_cast<PxU32>(m_RestValues.size()));
    }
    // One tether per particle to the nearest fixed particle, when there is one.
    m_TetherAnchors.clear();
    m_TetherLengths.clear();
    std::vector<PxU32> fixed;
    for (PxU32 i = 0; i < count; ++i)
        if (invMasses[i] == 0)
            fixed.push_back(i);
    if (!fixed.empty())
        for (PxU32 i = 0; i < count; ++i) {
            PxU32 anchor = fixed[0];
            float best = FLT_MAX;
            for (PxU32 f : fixed) {
                const float d = (ToBullet(points[i]) - ToBullet(points[f])).length();
                if (d < best)
                    best = d, anchor = f;
            }
            m_TetherAnchors.push_back(anchor);
            m_TetherLengths.push_back(best);
        }
    return true;
}

PxClothFabricDesc PxFabricCookerImpl::getDescriptor() const
{
    PxClothFabricDesc desc;
    desc.nbParticles = m_Particles;
    desc.nbPhases = static_cast<PxU32>(m_Phases.size());
    desc.phases = m_Phases.data();
    desc.nbSets = static_cast<PxU32>(m_Sets.size());
    desc.sets = m_Sets.data();
    desc.indices = m_Indices.data();
    desc.restvalues = m_RestValues.data();
    desc.nbTethers = static_cast<PxU32>(m_TetherAnchors.size());
    desc.tetherAnchors = m_TetherAnchors.data();
    desc.tetherLengths = m_TetherLengths.data();
    return desc;
}

bool PxClothFabricDesc::isValid() const
{
    if (nbParticles == 0 || nbParticles > kMaxParticles || (nbPhases && (!phases || !sets)) ||
        (nbTethers && (!tetherAnchors || !tetherLengths || nbTethers % nbParticles != 0)))
        return false;
    PxU32 last = 0;
    for (PxU32 i = 0; i < nbSets; ++i) {
        if (sets[i] < last)
            return false;
        last = sets[i];
    }
    if (last && (!indices || !restvalues))
        return false;
    for (PxU32 i = 0; i < nbPhases; ++i)
        if (phases[i].setIndex >= nbSets || phases[i].phaseType <= PxClothFabricPhaseType::eINVALID ||
            phases[i].phaseType >= PxClothFabricPhaseType::eCOUNT)
            return false;
    for (PxU32 i = 0; i < 2 * last; ++i)
        if (indices[i] >= nbParticles)
            return false;
    for (PxU32 i = 0; i < last; ++i)
        if (!IsFinite(restvalues[i]) || restvalues[i] < 0)
            return false;
    for (PxU32 i = 0; i < nbTethers; ++i)
        if (tetherAnchors[i] >= nbParticles || !IsFinite(tetherLengths[i]))
            return false;
    return true;
}

// ---- fabrics ----

PxClothFabric::PxClothFabric(const PxClothFabricDesc& desc)
{
    m_Particles = desc.nbParticles;
    m_Phases.assign(desc.phases, desc.phases + desc.nbPhases);
    m_Sets.assign(desc.sets, desc.sets + desc.nbSets);
    const PxU32 constraints = desc.nbSets ? desc.sets[desc.nbSets - 1] : 0;
    m_Indices.assign(desc.indices, desc.indices + 2 * size_t(constraints));
    m_RestValues.assign(desc.restvalues, desc.restvalues + constraints);
    m_TetherAnchors.assign(desc.tetherAnchors, desc.tetherAnchors + desc.nbTethers);
    m_TetherLengths.assign(desc.tetherLengths, desc.tetherLengths + desc.nbTethers);
}

PxClothFabric* PxPhysics::createClothFabric(const PxClothFabricDesc& desc)
{
    if (Enter("PxPhysics::createClothFabric", Format("particles=%u phases=%u", desc.nbParticles, desc.nbPhases)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createClothFabric", "failed"), nullptr;
    if (!desc.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createClothFabric", "invalid fabric description"),
               nullptr;
    return new PxClothFabric(desc);
}

void PxClothFabric::release()
{
    Enter("PxClothFabric::release");
    releaseReference();
}

void PxClothFabric::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

PxClothFabricPhaseType::Enum PxClothFabric::getPhaseType(PxU32 phase) const
{
    return phase < m_Phases.size() ? m_Phases[phase].phaseType : PxClothFabricPhaseType::eINVALID;
}

PxU32 PxClothFabric::getNbPhaseConstraints(PxU32 phase) const
{
    if (phase >= m_Phases.size())
        return 0;
    const PxU32 set = m_Phases[phase].setIndex;
    return m_Sets[set] - (set ? m_Sets[set - 1] : 0);
}

void PxClothFabric::getPhaseConstraint(PxU32 phase, PxU32 index, PxU32& first, PxU32& second, PxReal& rest) const
{
    const PxU32 set = m_Phases[phase].setIndex;
    const PxU32 k = (set ? m_Sets[set - 1] : 0) + index;
    first = m_Indices[2 * k];
    second = m_Indices[2 * k + 1];
    rest = m_RestValues[k];
}

// ---- cloth actors ----

PxCloth* PxPhysics::createCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
                                PxU32 flags)
{
    if (Enter("PxPhysics::createCloth", Format("particles=%u flags=%u", fabric.getNbParticles(), flags)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createCloth", "failed"), nullptr;
    if (!particles || !pose.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createCloth", "invalid parameter"), nullptr;
    for (PxU32 i = 0; i < fabric.getNbParticles(); ++i)
        if (!particles[i].pos.isFinite() || !IsFinite(particles[i].invWeight) || particles[i].invWeight < 0)
            return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createCloth", "invalid particle"), nullptr;
    return new PxCloth(pose, fabric, particles);
}

PxCloth::PxCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles)
    : m_Impl(new ClothImpl())
{
    m_Impl->self = this;
    m_Impl->fabric = &fabric;
    fabric.acquireReference();
    m_Impl->particles.assign(particles, particles + fabric.getNbParticles());
    m_Impl->previous = m_Impl->particles;
    m_Impl->pose = pose;
}

PxCloth::~PxCloth()
{
    m_Impl->fabric->releaseReference();
    delete m_Impl;
}

void PxCloth::release()
{
    Enter("PxCloth::release");
    if (m_Impl->scene)
        m_Impl->scene->removeActor(*this);
    delete this;
}

void PxScene::addActor(PxCloth& cloth)
{
    Enter("PxScene::addActor", "PxCloth");
    ClothImpl& impl = *cloth.impl();
    if (impl.scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor", "actor already in a scene");
    if (!m_Impl->clothWorld)
        m_Impl->clothWorld = new ClothWorld();
    impl.scene = this;
    m_Impl->cloths.push_back(&cloth);
    impl.MakeBody(*m_Impl->clothWorld);
}

void PxScene::removeActor(PxCloth& cloth)
{
    Enter("PxScene::removeActor", "PxCloth");
    ClothImpl& impl = *cloth.impl();
    if (impl.scene != this)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor", "actor not in this scene");
    impl.ReadParticles(impl.particles, impl.previous);
    impl.DropVolumes(m_Impl->clothWorld);
    if (impl.body) {
        if (impl.inWorld)
            m_Impl->clothWorld->world.removeSoftBody(impl.body);
        delete impl.body;
        impl.body = nullptr;
    }
    impl.inWorld = false;
    impl.scene = nullptr;
    std::vector<PxCloth*>& cloths = m_Impl->cloths;
    cloths.erase(std::remove(cloths.begin(), cloths.end(), &cloth), cloths.end());
}

PxU32 PxScene::getCloths(PxCloth** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Impl->cloths.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->cloths[i];
    return written;
}

namespace physicskit {
void DestroyClothWorld(SceneImpl& scene)
{
    delete scene.clothWorld;
    scene.clothWorld = nullptr;
}

void ClothImpl::MakeBody(ClothWorld& world)
{
    std::vector<btVector3> positions(Count());
    std::vector<btScalar> masses(Count());
    for (PxU32 i = 0; i < Count(); ++i) {
        positions[i] = ToBullet(particles[i].pos);
        masses[i] = particles[i].invWeight > 0 ? 1.0f / particles[i].invWeight : 0.0f;
    }
    body = new btSoftBody(&world.world.getWorldInfo(), static_cast<int>(Count()), positions.data(), masses.data());
    linkConstantsMade = false;
    body->setUserPointer(this);
    body->getCollisionShape()->setMargin(0.02f);
    body->setActivationState(DISABLE_DEACTIVATION);
    for (int type = PxClothFabricPhaseType::eVERTICAL; type < PxClothFabricPhaseType::eCOUNT; ++type)
        phaseMaterials[type] = body->appendMaterial();
    for (PxU32 phase = 0; phase < fabric->getNbPhases(); ++phase) {
        btSoftBody::Material* material = phaseMaterials[fabric->getPhaseType(phase)];
        for (PxU32 k = 0; k < fabric->getNbPhaseConstraints(phase); ++k) {
            PxU32 a = 0, b = 0;
            PxReal rest = 0;
            fabric->getPhaseConstraint(phase, k, a, b, rest);
            // A link between two fixed nodes has nothing to move (and Bullet would divide by its zero mass).
            if (a == b || (masses[a] == 0 && masses[b] == 0))
                continue;
            body->appendLink(static_cast<int>(a), static_cast<int>(b), material);
            body->m_links[body->m_links.size() - 1].m_rl = rest;
        }
    }
    for (PxU32 i = 0; i < Count(); ++i)
        body->m_nodes[static_cast<int>(i)].m_q = ToBullet(previous[i].pos);
    ApplyConfig(1.0f / 60.0f);
    volumesDirty = true;
}

void ClothImpl::ApplyConfig(float dt)
{
    bool stiffnessChanged = false;
    for (int type = PxClothFabricPhaseType::eVERTICAL; type < PxClothFabricPhaseType::eCOUNT; ++type) {
        const btScalar stiffness = std::clamp(stretch[type].stiffness, kMinLinkStiffness, 1.0f);
        stiffnessChanged |= phaseMaterials[type]->m_kLST != stiffness;
        phaseMaterials[type]->m_kLST = stiffness;
    }
    if (stiffnessChanged || !linkConstantsMade) {
        body->updateLinkConstants();
        linkConstantsMade = true;
    }
    // The kit's damping cancels that part of the velocity in a tenth of a second; Bullet's applies per step.
    const float d = std::clamp(std::max(damping.x, std::max(damping.y, damping.z)), 0.0f, 1.0f);
    body->m_cfg.kDP = d >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - d, dt / 0.1f);
    body->m_cfg.kDF = std::clamp(friction, 0.0f, 1.0f);
    body->m_cfg.piterations = std::clamp(static_cast<int>(std::lround(solverFrequency * dt)), 1, 100);
}

void ClothImpl::DropVolumes(ClothWorld* world)
{
    for (CollisionVolume& volume : volumes)
        if (world)
            world->world.removeCollisionObject(volume.object.get());
    volumes.clear();
    volumesDirty = true;
}

void ClothImpl::SyncVolumes(ClothWorld& world)
{
    if (!volumesDirty)
        return;
    DropVolumes(&world);
    volumesDirty = false;
    auto add = [&](btCollisionShape* shape, const btVector3& origin) {
        CollisionVolume volume;
        volume.shape.reset(shape);
        volume.object = std::make_unique<btCollisionObject>();
        volume.object->setCollisionShape(shape);
        volume.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), origin));
        volume.object->setUserPointer(this);
        world.world.addCollisionObject(volume.object.get());
        volumes.push_back(std::move(volume));
    };
    std::vector<bool> inCapsule(spheres.size(), false);
    for (const auto& [i, j] : capsules) {
        const btVector3 centres[2] = {ToBullet(spheres[i].pos), ToBullet(spheres[j].pos)};
        const btScalar radii[2] = {spheres[i].radius, spheres[j].radius};
        inCapsule[i] = inCapsule[j] = true;
        add(new btMultiSphereShape(centres, radii, 2), btVector3(0, 0, 0));
    }
    for (size_t i = 0; i < spheres.size(); ++i)
        if (!inCapsule[i])
            add(new btSphereShape(spheres[i].radius), ToBullet(spheres[i].pos));
}

void ClothImpl::PrepareStep(float dt)
{
    // The frame moves to its target: free particles keep that much of their world place.
    if (hasTarget) {
        hasTarget = false;
        const btVector3 moved = RotateInverse(pose.q, ToBullet(target.p) - ToBullet(pose.p));
        const btVector3 shift = moved * ToBullet(linearInertia);
        for (int i = 0; i < body->m_nodes.size(); ++i)
            if (body->m_nodes[i].m_im > 0) {
                body->m_nodes[i].m_x -= shift;
                body->m_nodes[i].m_q -= shift;
            }
        pose = target;
    }
    ApplyConfig(dt);
    btVector3 accel = RotateInverse(pose.q, ToBullet(acceleration));
    if (!(actorFlags & PxActorFlag::eDISABLE_GRAVITY))
        accel += RotateInverse(pose.q, ToBullet(scene->getGravity()));
    for (int i = 0; i < body->m_nodes.size(); ++i)
        if (body->m_nodes[i].m_im > 0)
            body->m_nodes[i].m_f += accel / body->m_nodes[i].m_im;
}

void ClothImpl::AfterStep(float)
{
    const int count = body->m_nodes.size();
    auto moveTo = [](btSoftBody::Node& node, const btVector3& to) {
        const btVector3 correction = to - node.m_x;
        node.m_x = to;
        // The velocity into the correction goes with it.
        if (correction.length2() > 0) {
            const btVector3 n = correction.normalized();
            const btScalar into = node.m_v.dot(n);
            if (into < 0)
                node.m_v -= n * into;
        }
    };
    // Motion constraints: each particle into its sphere; separation: out of its sphere.
    if (motion.size() == size_t(count))
        for (int i = 0; i < count; ++i) {
            btSoftBody::Node& node = body->m_nodes[i];
            const btVector3 c = ToBullet(motion[i].pos);
            const btVector3 d = node.m_x - c;
            const btScalar r = std::max(motion[i].radius, 0.0f);
            if (d.length2() > r * r)
                moveTo(node, r > 0 ? c + d * (r / d.length()) : c);
        }
    if (separation.size() == size_t(count))
        for (int i = 0; i < count; ++i) {
            btSoftBody::Node& node = body->m_nodes[i];
            const btVector3 c = ToBullet(separation[i].pos);
            const btVector3 d = node.m_x - c;
            const btScalar r = separation[i].radius;
            if (d.length2() < r * r && d.length2() > 0)
                moveTo(node, c + d * (r / d.length()));
        }
    // Tethers keep each free particle within its length (times the limit) of its anchor.
    const PxU32 tethers = fabric->getNbTethers();
    if (tether.stiffness > 0 && tethers >= Count())
        for (int i = 0; i < count; ++i) {
            btSoftBody::Node& node = body->m_nodes[i];
            if (node.m_im <= 0)
                continue;
            const btVector3 anchor = body->m_nodes[static_cast<int>(fabric->getTetherAnchor(i))].m_x;
            const btVector3 d = node.m_x - anchor;
            const btScalar limit = fabric->getTetherLength(i) * std::max(tether.stretchLimit, 1.0f);
            const btScalar length = d.length();
            if (length > limit && length > 0)
                moveTo(node, node.m_x - d * ((1 - limit / length) * std::min(tether.stiffness, 1.0f)));
        }
    // Collision volumes: spheres, and capsules between two of them, push free particles out.
    auto pushOut = [&](btSoftBody::Node& node, const btVector3& centre, btScalar radius) {
        const btVector3 d = node.m_x - centre;
        if (d.length2() < radius * radius && d.length2() > 0)
            moveTo(node, centre + d * (radius / d.length()));
    };
    for (int i = 0; i < count; ++i) {
        btSoftBody::Node& node = body->m_nodes[i];
        if (node.m_im <= 0)
            continue;
        for (const PxClothCollisionSphere& sphere : spheres)
            pushOut(node, ToBullet(sphere.pos), sphere.radius);
        for (const auto& [a, b] : capsules) {
            const btVector3 p0 = ToBullet(spheres[a].pos), p1 = ToBullet(spheres[b].pos);
            const btVector3 axis = p1 - p0;
            const btScalar t = axis.length2() > 0 ? std::clamp(btScalar((node.m_x - p0).dot(axis) / axis.length2()),
                                                               btScalar(0), btScalar(1))
                                                  : btScalar(0);
            pushOut(node, p0 + axis * t, spheres[a].radius + (spheres[b].radius - spheres[a].radius) * t);
        }
    }
    // Sleep after a while below the sleep speed.
    btScalar fastest = 0;
    for (int i = 0; i < count; ++i)
        fastest = std::max(fastest, body->m_nodes[i].m_v.length());
    slowSteps = fastest < sleepVelocity ? slowSteps + 1 : 0;
    if (slowSteps >= kStepsToSleep)
        sleeping = true;
}

void StepCloths(SceneImpl& scene, float dt)
{
    if (!scene.clothWorld || scene.cloths.empty())
        return;
    ClothWorld& world = *scene.clothWorld;
    for (PxCloth* cloth : scene.cloths) {
        ClothImpl& impl = *cloth->impl();
        impl.SyncVolumes(world);
        if (impl.sleeping != !impl.inWorld) {
            if (impl.sleeping)
                world.world.removeSoftBody(impl.body);
            else
                world.world.addSoftBody(impl.body);
            impl.inWorld = !impl.sleeping;
        }
        if (!impl.sleeping)
            impl.PrepareStep(dt);
    }
    world.world.stepSimulation(dt, 0, dt);
    for (PxCloth* cloth : scene.cloths)
        if (cloth->impl()->inWorld)
            cloth->impl()->AfterStep(dt);
}
} // namespace physicskit

// ---- cloth state ----

PxScene* PxCloth::getScene() const
{
    return m_Impl->scene;
}

PxClothFabric* PxCloth::getFabric() const
{
    return m_Impl->fabric;
}

PxU32 PxCloth::getNbParticles() const
{
    return m_Impl->Count();
}

void PxCloth::setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles)
{
    Enter("PxCloth::setParticles");
    if (!currentParticles)
        return;
    for (PxU32 i = 0; i < m_Impl->Count(); ++i) {
        PX_CHECK_FINITE("PxCloth::setParticles", currentParticles[i].pos.isFinite());
        PX_CHECK_FINITE("PxCloth::setParticles", !previousParticles || previousParticles[i].pos.isFinite());
    }
    m_Impl->WriteParticles(currentParticles, previousParticles);
}

PxClothParticleData* PxCloth::lockParticleData()
{
    if (Enter("PxCloth::lockParticleData") || m_Impl->locked)
        return nullptr;
    m_Impl->locked = true;
    m_Impl->ReadParticles(m_Impl->lockBuffer, m_Impl->lockPrevious);
    m_Impl->lock.particles = m_Impl->lockBuffer.data();
    m_Impl->lock.previousParticles = m_Impl->lockPrevious.data();
    m_Impl->lock.owner = this;
    return &m_Impl->lock;
}

void PxClothParticleData::unlock()
{
    Enter("PxClothParticleData::unlock");
    ClothImpl& impl = *owner->impl();
    if (!impl.locked)
        return;
    impl.locked = false;
    for (PxU32 i = 0; i < impl.Count(); ++i)
        if (!impl.lockBuffer[i].pos.isFinite() || !impl.lockPrevious[i].pos.isFinite())
            return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxClothParticleData::unlock", "invalid particle");
    impl.WriteParticles(impl.lockBuffer.data(), impl.lockPrevious.data(), true);
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    Enter("PxCloth::setGlobalPose");
    PX_CHECK_FINITE("PxCloth::setGlobalPose", pose.isValid());
    m_Impl->pose = pose;
    m_Impl->hasTarget = false;
}

PxTransform PxCloth::getGlobalPose() const
{
    return m_Impl->pose;
}

void PxCloth::setTargetPose(const PxTransform& pose)
{
    Enter("PxCloth::setTargetPose");
    PX_CHECK_FINITE("PxCloth::setTargetPose", pose.isValid());
    m_Impl->target = pose;
    m_Impl->hasTarget = true;
}

namespace {
template <typename Constraint>
bool CopyConstraints(std::vector<Constraint>& to, const Constraint* from, PxU32 count, const char* method)
{
    if (!from) {
        to.clear();
        return true;
    }
    for (PxU32 i = 0; i < count; ++i)
        if (!from[i].pos.isFinite() || std::isnan(from[i].radius)) {
            Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid constraint");
            return false;
        }
    to.assign(from, from + count);
    return true;
}
} // namespace

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    Enter("PxCloth::setMotionConstraints", constraints ? "set" : "none");
    CopyConstraints(m_Impl->motion, constraints, m_Impl->Count(), "PxCloth::setMotionConstraints");
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* constraints) const
{
    if (!constraints || m_Impl->motion.empty())
        return false;
    std::copy(m_Impl->motion.begin(), m_Impl->motion.end(), constraints);
    return true;
}

PxU32 PxCloth::getNbMotionConstraints() const
{
    return static_cast<PxU32>(m_Impl->motion.size());
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    Enter("PxCloth::setSeparationConstraints", constraints ? "set" : "none");
    CopyConstraints(m_Impl->separation, constraints, m_Impl->Count(), "PxCloth::setSeparationConstraints");
}

PxU32 PxCloth::getNbSeparationConstraints() const
{
    return static_cast<PxU32>(m_Impl->separation.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    Enter("PxCloth::setCollisionSpheres", Format("%u", count));
    if (count > kMaxSpheres || (count && !spheres))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setCollisionSpheres", "too many spheres");
    for (PxU32 i = 0; i < count; ++i)
        if (!spheres[i].pos.isFinite() || !IsFinite(spheres[i].radius) || spheres[i].radius < 0)
            return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setCollisionSpheres", "invalid sphere");
    const bool sameCount = count == m_Impl->spheres.size();
    bool same = sameCount;
    for (PxU32 i = 0; same && i < count; ++i)
        same = spheres[i].pos == m_Impl->spheres[i].pos && spheres[i].radius == m_Impl->spheres[i].radius;
    if (same)
        return;
    m_Impl->spheres.assign(spheres, spheres + count);
    // New spheres keep the capsules only while every capsule still names two of them.
    if (!sameCount)
        m_Impl->capsules.clear();
    m_Impl->volumesDirty = true;
}

PxU32 PxCloth::getNbCollisionSpheres() const
{
    return static_cast<PxU32>(m_Impl->spheres.size());
}

void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    Enter("PxCloth::addCollisionCapsule", Format("%u %u", first, second));
    if (first >= m_Impl->spheres.size() || second >= m_Impl->spheres.size() || first == second ||
        m_Impl->capsules.size() >= kMaxCapsules)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::addCollisionCapsule", "invalid sphere index");
    m_Impl->capsules.emplace_back(first, second);
    m_Impl->volumesDirty = true;
}

PxU32 PxCloth::getNbCollisionCapsules() const
{
    return static_cast<PxU32>(m_Impl->capsules.size());
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    Enter("PxCloth::setStretchConfig", Format("%d %g", type, config.stiffness));
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT ||
        !IsFinite(config.stiffness) || config.stiffness < 0 || config.stiffness > 1)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setStretchConfig", "invalid parameter");
    m_Impl->stretch[type] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return PxClothStretchConfig();
    return m_Impl->stretch[type];
}

void PxCloth::setTetherConfig(const PxClothTetherConfig& config)
{
    Enter("PxCloth::setTetherConfig", Format("%g %g", config.stiffness, config.stretchLimit));
    PX_CHECK_FINITE("PxCloth::setTetherConfig", IsFinite(config.stiffness) && IsFinite(config.stretchLimit));
    m_Impl->tether = config;
}

PxClothTetherConfig PxCloth::getTetherConfig() const
{
    return m_Impl->tether;
}

namespace {
// The setters' common form: the call logged, a refused value reported, an accepted one stored.
void StoreVector(const char* method, const PxVec3& value, PxVec3& field)
{
    Enter(method, Format("%g %g %g", value.x, value.y, value.z));
    if (!value.isFinite())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");
    field = value;
}

void StoreScalar(const char* method, PxReal value, bool valid, PxReal& field)
{
    Enter(method, Format("%g", value));
    if (!IsFinite(value) || !valid)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");
    field = value;
}

void StoreFlag(const char* method, PxU32 flag, bool value, PxU32& flags)
{
    Enter(method, Format("%u %d", flag, value));
    flags = value ? (flags | flag) : (flags & ~flag);
}
} // namespace

void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    StoreFlag("PxCloth::setActorFlag", flag, value, m_Impl->actorFlags);
}

PxU32 PxCloth::getActorFlags() const
{
    return m_Impl->actorFlags;
}

void PxCloth::setDampingCoefficient(const PxVec3& damping)
{
    StoreVector("PxCloth::setDampingCoefficient", damping, m_Impl->damping);
}

PxVec3 PxCloth::getDampingCoefficient() const
{
    return m_Impl->damping;
}

void PxCloth::setLinearInertiaScale(const PxVec3& scale)
{
    StoreVector("PxCloth::setLinearInertiaScale", scale, m_Impl->linearInertia);
}

PxVec3 PxCloth::getLinearInertiaScale() const
{
    return m_Impl->linearInertia;
}

void PxCloth::setAngularInertiaScale(const PxVec3& scale)
{
    StoreVector("PxCloth::setAngularInertiaScale", scale, m_Impl->angularInertia);
}

void PxCloth::setFrictionCoefficient(PxReal friction)
{
    StoreScalar("PxCloth::setFrictionCoefficient", friction, true, m_Impl->friction);
}

PxReal PxCloth::getFrictionCoefficient() const
{
    return m_Impl->friction;
}

void PxCloth::setCollisionMassScale(PxReal scale)
{
    StoreScalar("PxCloth::setCollisionMassScale", scale, true, m_Impl->collisionMassScale);
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    StoreFlag("PxCloth::setClothFlag", flag, value, m_Impl->clothFlags);
}

PxU32 PxCloth::getClothFlags() const
{
    return m_Impl->clothFlags;
}

void PxCloth::setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights)
{
    Enter("PxCloth::setVirtualParticles", Format("%u %u", count, weightCount));
    if ((count && !indices) || (weightCount && !weights))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setVirtualParticles", "invalid parameter");
    for (PxU32 i = 0; i < count; ++i)
        if (indices[4 * i] >= m_Impl->Count() || indices[4 * i + 1] >= m_Impl->Count() ||
            indices[4 * i + 2] >= m_Impl->Count() || indices[4 * i + 3] >= weightCount)
            return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setVirtualParticles", "index out of range");
    m_Impl->virtualIndices.assign(indices, indices + 4 * size_t(count));
    m_Impl->virtualWeights.assign(weights, weights + weightCount);
}

PxU32 PxCloth::getNbVirtualParticles() const
{
    return static_cast<PxU32>(m_Impl->virtualIndices.size() / 4);
}

void PxCloth::setSolverFrequency(PxReal frequency)
{
    StoreScalar("PxCloth::setSolverFrequency", frequency, frequency > 0, m_Impl->solverFrequency);
}

PxReal PxCloth::getSolverFrequency() const
{
    return m_Impl->solverFrequency;
}

void PxCloth::setSleepLinearVelocity(PxReal threshold)
{
    StoreScalar("PxCloth::setSleepLinearVelocity", threshold, threshold >= 0, m_Impl->sleepVelocity);
}

PxReal PxCloth::getSleepLinearVelocity() const
{
    return m_Impl->sleepVelocity;
}

void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    StoreVector("PxCloth::setExternalAcceleration", acceleration, m_Impl->acceleration);
}

PxVec3 PxCloth::getExternalAcceleration() const
{
    return m_Impl->acceleration;
}

void PxCloth::wakeUp()
{
    Enter("PxCloth::wakeUp");
    m_Impl->sleeping = false;
    m_Impl->slowSteps = 0;
}

void PxCloth::putToSleep()
{
    Enter("PxCloth::putToSleep");
    m_Impl->sleeping = true;
}

bool PxCloth::isSleeping() const
{
    return m_Impl->sleeping;
}

PxBounds3 PxCloth::getWorldBounds(PxReal inflation) const
{
    std::vector<PxClothParticle> current, last;
    m_Impl->ReadParticles(current, last);
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
    const btTransform pose = ToBullet(m_Impl->pose);
    for (const PxClothParticle& particle : current) {
        const btVector3 world = pose * ToBullet(particle.pos);
        low.setMin(world);
        high.setMax(world);
    }
    const btVector3 centre = (low + high) * 0.5f, half = (high - low) * (0.5f * inflation);
    return {FromBullet(centre - half), FromBullet(centre + half)};
}
