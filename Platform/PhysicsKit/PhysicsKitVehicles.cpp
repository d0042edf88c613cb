// The vehicle library's records, start and stop, and the batched query its suspension rays go through.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

using namespace physicskit;

PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc)
{
    if (Enter("PxScene::createBatchQuery", Format("%u", desc.maxRaycastsPerExecute)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxScene::createBatchQuery", "failed"), nullptr;
    return new PxBatchQuery(desc);
}

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    return !Enter("PxInitVehicleSDK");
}

void PxCloseVehicleSDK(void*)
{
    Enter("PxCloseVehicleSDK");
}

PxVehicleWheels* PxVehicleWheels::allocate(PxRigidDynamic* actor, PxU32 wheelCount)
{
    if (Enter("PxVehicleWheels::allocate", Format("%u", wheelCount)))
        return nullptr;
    return new PxVehicleWheels(actor, wheelCount);
}

void PxVehicleWheels::setSceneQueryFilterData(PxU32 wheel, const PxFilterData& data)
{
    Enter("PxVehicleWheels::setSceneQueryFilterData", Format("%u %#x", wheel, data.word2));
    if (wheel >= m_WheelFilters.size())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheels::setSceneQueryFilterData", "no such wheel");
    m_WheelFilters[wheel] = data;
}

PxFilterData PxVehicleWheels::getSceneQueryFilterData(PxU32 wheel) const
{
    return wheel < m_WheelFilters.size() ? m_WheelFilters[wheel] : PxFilterData();
}

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 tireTypes,
                                                                                                   PxU32 surfaceTypes)
{
    if (Enter("PxVehicleDrivableSurfaceToTireFrictionPairs::allocate", Format("%u %u", tireTypes, surfaceTypes)))
        return nullptr;
    return new PxVehicleDrivableSurfaceToTireFrictionPairs();
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 tireTypes, PxU32 surfaceTypes, const PxMaterial**,
                                                        const PxU32*)
{
    Enter("PxVehicleDrivableSurfaceToTireFrictionPairs::setup", Format("%u %u", tireTypes, surfaceTypes));
}

void PxVehicleSuspensionRaycasts(PxBatchQuery*, PxU32 vehicleCount, PxVehicleWheels**, PxU32 rayCount, void*)
{
    Enter("PxVehicleSuspensionRaycasts", Format("%u %u", vehicleCount, rayCount));
}

void PxVehicleUpdates(PxReal timestep, const PxVec3&, const PxVehicleDrivableSurfaceToTireFrictionPairs&,
                      PxU32 vehicleCount, PxVehicleWheels**, void*)
{
    Enter("PxVehicleUpdates", Format("%g %u", timestep, vehicleCount));
}
