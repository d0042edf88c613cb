#pragma once

// Cloth of the kit: a fabric cooked from a triangle mesh, and cloth actors over it that a scene simulates.
// Particles, constraints and collision spheres are given in the cloth's frame (its global pose).

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <vector>

struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;
};

struct PxClothParticle
{
    PxVec3 pos;
    // 0 fixes the particle.
    PxReal invWeight = 0.0f;
};

// A particle stays within radius of pos (motion) or outside it (separation).
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius = 0.0f;
};
using PxClothParticleSeparationConstraint = PxClothParticleMotionConstraint;

struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius = 0.0f;
};

struct PxClothFabricPhaseType
{
    enum Enum : int
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eSHEARING = 4,
        eCOUNT = 5,
    };
};

struct PxClothStretchConfig
{
    PxReal stiffness = 1.0f;
    PxReal stiffnessMultiplier = 1.0f;
    PxReal compressionLimit = 1.0f;
    PxReal stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    PxReal stiffness = 1.0f;
    PxReal stretchLimit = 1.0f;
};

struct PxClothFlag
{
    enum Enum : PxU32
    {
        eGPU = 1,
        eSWEPT_CONTACT = 2,
        eSCENE_COLLISION = 4,
    };
};

// Points carry their inverse mass in invMasses (stride apart); triangles are 16-bit with e16_BIT_INDICES.
struct PxClothMeshDesc
{
    PxBoundedData points;
    PxBoundedData invMasses;
    PxBoundedData triangles;
    PxU32 flags = 0;
};

struct PxClothFabricPhase
{
    PxClothFabricPhaseType::Enum phaseType = PxClothFabricPhaseType::eINVALID;
    PxU32 setIndex = 0;
};

// Phase i uses the constraints from sets[setIndex - 1] (0 for the first set) to sets[setIndex]; constraint k
// joins indices[2k] and indices[2k + 1] at restvalues[k]. Tether t of particle p: anchor and length at
// t * nbParticles + p.
struct PxClothFabricDesc
{
    PxU32 nbParticles = 0;
    PxU32 nbPhases = 0;
    const PxClothFabricPhase* phases = nullptr;
    PxU32 nbSets = 0;
    const PxU32* sets = nullptr;
    const PxU32* indices = nullptr;
    const PxReal* restvalues = nullptr;
    PxU32 nbTethers = 0;
    const PxU32* tetherAnchors = nullptr;
    const PxReal* tetherLengths = nullptr;
    bool isValid() const;
};

// The arrays of a fabric, as the cooker makes them and the fabric keeps them.
struct PxClothFabricArrays
{
    PxU32 m_Particles = 0;
    std::vector<PxClothFabricPhase> m_Phases;
    std::vector<PxU32> m_Sets;
    std::vector<PxU32> m_Indices;
    std::vector<PxReal> m_RestValues;
    std::vector<PxU32> m_TetherAnchors;
    std::vector<PxReal> m_TetherLengths;
};

// Cooks a mesh into a fabric description: triangle edges split into vertical and horizontal phases by the gravity
// direction, bending links across every edge two triangles share, one tether per particle to its nearest fixed
// particle. The description stays valid while the cooker lives.
class PxFabricCookerImpl : private PxClothFabricArrays
{
public:
    // False (with the kit's report) when the description is invalid or an index leaves the points.
    bool cook(const PxClothMeshDesc& desc, PxVec3 gravity, bool useGeodesicTether = true);
    PxClothFabricDesc getDescriptor() const;
};

namespace physicskit {
struct ClothImpl;
}

// A fabric counts references: its creator's (dropped by release) and one per cloth.
class PxClothFabric : public PxBase, private PxClothFabricArrays
{
public:
    const char* getConcreteTypeName() const override { return "PxClothFabric"; }
    void release() override;
    PxU32 getNbParticles() const { return m_Particles; }
    PxU32 getNbPhases() const { return static_cast<PxU32>(m_Phases.size()); }
    PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const;
    // The constraints of a phase as index pairs with their rest lengths.
    PxU32 getNbPhaseConstraints(PxU32 phase) const;
    void getPhaseConstraint(PxU32 phase, PxU32 index, PxU32& first, PxU32& second, PxReal& rest) const;
    PxU32 getNbTethers() const { return static_cast<PxU32>(m_TetherAnchors.size()); }
    PxU32 getTetherAnchor(PxU32 tether) const { return m_TetherAnchors[tether]; }
    PxReal getTetherLength(PxU32 tether) const { return m_TetherLengths[tether]; }
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
    void releaseReference();

private:
    friend class PxPhysics;
    explicit PxClothFabric(const PxClothFabricDesc& desc);
    PxU32 m_References = 1;
};

class PxCloth;

// The particles while locked: current and previous positions in the cloth's frame. Writes to them reach the
// simulation at unlock.
struct PxClothParticleData
{
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();
    PxCloth* owner = nullptr;
};

class PxCloth : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxCloth"; }
    // Leaves its scene, drops its fabric reference and frees the cloth.
    void release() override;
    PxScene* getScene() const;
    PxClothFabric* getFabric() const;
    PxU32 getNbParticles() const;
    // Teleports: both positions taken, velocities zero; invWeights as given.
    void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles);
    // Null while the data is locked already (or on an injected failure).
    PxClothParticleData* lockParticleData();
    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const;
    // The pose the next step moves the frame to; the particles feel that motion times the inertia scales.
    void setTargetPose(const PxTransform& pose);
    // One constraint per particle, or null for none.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* constraints) const;
    PxU32 getNbMotionConstraints() const;
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    PxU32 getNbSeparationConstraints() const;
    // Replaces the spheres (at most 32) and drops the capsules.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const;
    // A conical capsule between two spheres; refused for an index past the spheres.
    void addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const;
    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config);
    PxClothTetherConfig getTetherConfig() const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxU32 getActorFlags() const;
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const;
    void setLinearInertiaScale(const PxVec3& scale);
    PxVec3 getLinearInertiaScale() const;
    void setAngularInertiaScale(const PxVec3& scale);
    void setFrictionCoefficient(PxReal friction);
    PxReal getFrictionCoefficient() const;
    void setCollisionMassScale(PxReal scale);
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    PxU32 getClothFlags() const;
    // Stored only: indices four per virtual particle (three particles and a weight index).
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const;
    void setSolverFrequency(PxReal frequency);
    PxReal getSolverFrequency() const;
    void setSleepLinearVelocity(PxReal threshold);
    PxReal getSleepLinearVelocity() const;
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const;
    void wakeUp();
    void putToSleep();
    bool isSleeping() const;
    // The particles' box in world space, its half size scaled by inflation.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;

    physicskit::ClothImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    PxCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles);
    ~PxCloth() override;
    physicskit::ClothImpl* m_Impl;
};
