// Sensor members of OrbelEngine.Input, Gyroscope, Compass and LocationService. This player has no motion sensors,
// compass or location service: every member gives fixed zero answers, so scripts behave the same everywhere.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
// The managed ScriptLocationInfo: a double time stamp and five floats, padded to 32 bytes.
struct ScriptLocationInfo
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};
static_assert(sizeof(ScriptLocationInfo) == 32, "the managed record is 32 bytes");

int32_t Sensor_ReturnZero()
{
    return 0;
}

void Sensor_IgnoreBool(int32_t /*value*/) {}

void Sensor_ZeroVector(Vector3f* result)
{
    *result = Vector3f(0.0f, 0.0f, 0.0f);
}

void Input_INTERNAL_CALL_GetAccelerationEvent(int32_t /*index*/, void* /*event*/)
{
    RaiseArgumentException("Index out of bounds.");
}

void Gyroscope_ZeroVector(int32_t /*index*/, Vector3f* result)
{
    *result = Vector3f(0.0f, 0.0f, 0.0f);
}

void Gyroscope_INTERNAL_CALL_attitude_Internal(int32_t /*index*/, Quaternionf* result)
{
    *result = Quaternionf::Identity();
}

int32_t Gyroscope_getEnabled_Internal(int32_t /*index*/)
{
    return false;
}

void Gyroscope_setEnabled_Internal(int32_t /*index*/, int32_t /*enabled*/) {}

void Gyroscope_setUpdateInterval_Internal(int32_t /*index*/, float /*interval*/) {}

float Gyroscope_getUpdateInterval_Internal(int32_t /*index*/)
{
    return 0.0f;
}

// Compass and LocationService members are instance members of a stateless managed object.
float Sensor_Instance_ReturnZeroFloat(MonoObject* /*self*/)
{
    return 0.0f;
}

double Sensor_Instance_ReturnZeroDouble(MonoObject* /*self*/)
{
    return 0.0;
}

int32_t Sensor_Instance_ReturnZero(MonoObject* /*self*/)
{
    return 0;
}

void Sensor_Instance_ZeroVector(MonoObject* /*self*/, Vector3f* result)
{
    *result = Vector3f(0.0f, 0.0f, 0.0f);
}

void Sensor_Instance_IgnoreBool(MonoObject* /*self*/, int32_t /*value*/) {}

void Sensor_Instance_DoNothing(MonoObject* /*self*/) {}

// The service never runs (status 0), so every read is reported again.
ScriptLocationInfo LocationService_get_lastData(MonoObject* /*self*/)
{
    PrintToLog("Location service updates are not enabled. Check LocationService.status before querying last "
               "location.\n");
    return ScriptLocationInfo{};
}

void LocationService_Start(MonoObject* /*self*/, float /*accuracy*/, float /*distance*/) {}

const char* const kSensorNames[] = {
    "OrbelEngine.Input::INTERNAL_get_acceleration",
    "OrbelEngine.Input::INTERNAL_CALL_GetAccelerationEvent",
    "OrbelEngine.Input::get_accelerationEventCount",
    "OrbelEngine.Input::get_deviceOrientation",
    "OrbelEngine.Input::mainGyroIndex_Internal",
    "OrbelEngine.LocationService::get_status",
    "OrbelEngine.Input::set_backButtonLeavesApp",
    "OrbelEngine.Input::set_compensateSensors",
    "OrbelEngine.Gyroscope::INTERNAL_CALL_gravity_Internal",
    "OrbelEngine.Gyroscope::INTERNAL_CALL_rotationRate_Internal",
    "OrbelEngine.Gyroscope::INTERNAL_CALL_rotationRateUnbiased_Internal",
    "OrbelEngine.Gyroscope::INTERNAL_CALL_userAcceleration_Internal",
    "OrbelEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
    "OrbelEngine.Gyroscope::getEnabled_Internal",
    "OrbelEngine.Gyroscope::setEnabled_Internal",
    "OrbelEngine.Gyroscope::setUpdateInterval_Internal",
    "OrbelEngine.Gyroscope::getUpdateInterval_Internal",
    "OrbelEngine.Compass::get_magneticHeading",
    "OrbelEngine.Compass::get_trueHeading",
    "OrbelEngine.Compass::get_headingAccuracy",
    "OrbelEngine.Compass::INTERNAL_get_rawVector",
    "OrbelEngine.Compass::get_timestamp",
    "OrbelEngine.Compass::set_enabled",
    "OrbelEngine.LocationService::get_lastData",
    "OrbelEngine.LocationService::Start",
    "OrbelEngine.LocationService::Stop",
    nullptr,
};

const void* const kSensorFunctions[] = {
    reinterpret_cast<const void*>(&Sensor_ZeroVector),
    reinterpret_cast<const void*>(&Input_INTERNAL_CALL_GetAccelerationEvent),
    reinterpret_cast<const void*>(&Sensor_ReturnZero),
    reinterpret_cast<const void*>(&Sensor_ReturnZero),
    reinterpret_cast<const void*>(&Sensor_ReturnZero),
    reinterpret_cast<const void*>(&Sensor_Instance_ReturnZero),
    reinterpret_cast<const void*>(&Sensor_IgnoreBool),
    reinterpret_cast<const void*>(&Sensor_IgnoreBool),
    reinterpret_cast<const void*>(&Gyroscope_ZeroVector),
    reinterpret_cast<const void*>(&Gyroscope_ZeroVector),
    reinterpret_cast<const void*>(&Gyroscope_ZeroVector),
    reinterpret_cast<const void*>(&Gyroscope_ZeroVector),
    reinterpret_cast<const void*>(&Gyroscope_INTERNAL_CALL_attitude_Internal),
    reinterpret_cast<const void*>(&Gyroscope_getEnabled_Internal),
    reinterpret_cast<const void*>(&Gyroscope_setEnabled_Internal),
    reinterpret_cast<const void*>(&Gyroscope_setUpdateInterval_Internal),
    reinterpret_cast<const void*>(&Gyroscope_getUpdateInterval_Internal),
    reinterpret_cast<const void*>(&Sensor_Instance_ReturnZeroFloat),
    reinterpret_cast<const void*>(&Sensor_Instance_ReturnZeroFloat),
    reinterpret_cast<const void*>(&Sensor_Instance_ReturnZeroFloat),
    reinterpret_cast<const void*>(&Sensor_Instance_ZeroVector),
    reinterpret_cast<const void*>(&Sensor_Instance_ReturnZeroDouble),
    reinterpret_cast<const void*>(&Sensor_Instance_IgnoreBool),
    reinterpret_cast<const void*>(&LocationService_get_lastData),
    reinterpret_cast<const void*>(&LocationService_Start),
    reinterpret_cast<const void*>(&Sensor_Instance_DoNothing),
};
static_assert(sizeof(kSensorNames) / sizeof(kSensorNames[0]) ==
                  sizeof(kSensorFunctions) / sizeof(kSensorFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterInputSensorBindings()
{
    RegisterInternalCallFamily(kSensorNames, kSensorFunctions);
}
