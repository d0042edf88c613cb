// Foundation, physics object, extensions and cooking; the validity of the kit's math types; light tasks and the
// base of every kit object.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>

using namespace physicskit;

namespace {
// Bullet allocates through the foundation's allocator callback while a foundation exists.
void* BulletAllocate(size_t size)
{
    return State().foundation->getAllocatorCallback().allocate(size, "Bullet", __FILE__, __LINE__);
}
void BulletFree(void* block)
{
    State().foundation->getAllocatorCallback().deallocate(block);
}
} // namespace

bool PxVec3::isFinite() const
{
    return IsFinite(x) && IsFinite(y) && IsFinite(z);
}

bool PxQuat::isFinite() const
{
    return IsFinite(x) && IsFinite(y) && IsFinite(z) && IsFinite(w);
}

bool PxTransform::isValid() const
{
    if (!p.isFinite() || !q.isFinite())
        return false;
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 1e-3f;
}

void PxTaskManager::submitReadyTask(PxBaseTask& task)
{
    m_Dispatcher->submitTask(task);
}

void PxLightCpuTask::setContinuation(PxTaskManager& manager, PxBaseTask* continuation)
{
    m_TaskManager = &manager;
    m_Continuation = continuation;
    m_RefCount.store(1);
    if (continuation)
        continuation->addReference();
}

void PxLightCpuTask::removeReference()
{
    if (m_RefCount.fetch_sub(1) == 1 && m_TaskManager)
        m_TaskManager->submitReadyTask(*this);
}

void PxLightCpuTask::release()
{
    PxBaseTask* continuation = m_Continuation;
    m_Continuation = nullptr;
    if (continuation)
        continuation->removeReference();
}

PxBase::PxBase()
{
    State().live.push_back(this);
}

PxBase::~PxBase()
{
    std::vector<PxBase*>& live = State().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void PxBase::release()
{
    Enter((std::string(getConcreteTypeName()) + "::release").c_str());
    delete this;
}

PxFoundation::PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors)
    : m_Allocator(allocator), m_ErrorCallback(errors)
{
}

void PxFoundation::release()
{
    btAlignedAllocSetCustom(nullptr, nullptr);
    State().foundation = nullptr;
    PxBase::release();
}

void PxFoundation::setErrorLevel(PxU32 mask)
{
    Enter("PxFoundation::setErrorLevel", Format("%#x", mask));
    m_ErrorLevel = mask;
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (Enter("PxCreateFoundation", Format("%#x", version)) || version != PX_PHYSICS_VERSION || State().foundation)
        return nullptr;
    State().foundation = new PxFoundation(allocator, errors);
    btAlignedAllocSetCustom(&BulletAllocate, &BulletFree);
    return State().foundation;
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (Enter("PxCreatePhysics", Format("%#x %g %g %g", version, scale.length, scale.mass, scale.speed)) ||
        version != PX_PHYSICS_VERSION || State().physics)
        return nullptr;
    State().physics = new PxPhysics(foundation, scale);
    return State().physics;
}

void PxPhysics::release()
{
    State().physics = nullptr;
    PxBase::release();
}

bool PxInitExtensions(PxPhysics&)
{
    return !Enter("PxInitExtensions");
}

void PxCloseExtensions()
{
    Enter("PxCloseExtensions");
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params)
{
    if (Enter("PxCreateCooking", Format("%#x", version)) || version != PX_PHYSICS_VERSION)
        return nullptr;
    return new PxCooking(params);
}
