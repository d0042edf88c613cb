#pragma once

// What the kit's tests share: an allocator that counts its blocks, a recorder of kit reports, a dispatcher that runs
// every task at once, a completion task that notes it ran, and a fixture of one scene.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kit_test_support {
class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        ++total;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* block) override
    {
        if (block)
            --live;
        std::free(block);
    }
    int live = 0;
    int total = 0;
};

class RecordingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        reports.push_back(std::to_string(code) + " " + message);
    }
    std::vector<std::string> reports;
};

// Runs every task at once on the submitting thread.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

struct Done : PxLightCpuTask
{
    bool done = false;
    void run() override { done = true; }
    const char* getName() const override { return "done"; }
};

// A foundation, the physics object, one scene with gravity over the filter shader given, and one material; at the
// end every kit object and every block of the allocator must be gone.
class KitSceneTest : public testing::Test
{
protected:
    explicit KitSceneTest(PxSimulationFilterShader shader = &PxDefaultSimulationFilterShader) : m_Shader(shader) {}
    void SetUp() override
    {
        ResetPhysicsKitStandIn();
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        ASSERT_NE(m_Foundation, nullptr);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        PxSceneDesc desc(m_Physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &m_Dispatcher;
        desc.filterShader = m_Shader;
        m_Scene = m_Physics->createScene(desc);
        m_Material = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    void TearDown() override
    {
        if (m_Scene)
            m_Scene->release();
        if (m_Material)
            m_Material->release();
        if (m_Physics)
            m_Physics->release();
        if (m_Foundation)
            m_Foundation->release();
        EXPECT_EQ(ReportLivePhysicsKitObjects(), std::vector<std::string>());
        EXPECT_EQ(m_Allocator.live, 0);
        ResetPhysicsKitStandIn();
    }
    // One step of dt; false when the step did not run or its results did not come.
    bool StepScene(float dt)
    {
        Done completion;
        completion.setContinuation(*m_Scene->getTaskManager(), nullptr);
        m_Scene->simulate(dt, &completion);
        completion.removeReference();
        return m_Scene->fetchResults(true) && completion.done;
    }
    void Step(float dt, int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(StepScene(dt));
    }
    // A unit box at height y whose shape carries the filter choice, and a 20 x 1 x 20 floor at the origin.
    PxRigidDynamic* Box(float y, PxU32 choice)
    {
        PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, y, 0)));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_Material)
            ->setSimulationFilterData(PxFilterData(0, 0, 0, choice));
        m_Scene->addActor(*box);
        return box;
    }
    PxRigidStatic* Floor()
    {
        PxRigidStatic* floor = m_Physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        floor->createShape(PxBoxGeometry(10, 0.5f, 10), *m_Material);
        m_Scene->addActor(*floor);
        return floor;
    }

    PxSimulationFilterShader m_Shader;
    CountingAllocator m_Allocator;
    RecordingErrors m_Errors;
    InlineDispatcher m_Dispatcher;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxScene* m_Scene = nullptr;
    PxMaterial* m_Material = nullptr;
};
} // namespace kit_test_support
