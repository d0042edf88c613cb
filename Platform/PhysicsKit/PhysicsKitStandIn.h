#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <string>
#include <vector>

// Control of the physics kit: the log of every call, failures to inject, error reports to inject and the objects
// still alive.

// Back to a fresh kit: log and injected failures cleared. Objects still alive stay alive (and reported).
void ResetPhysicsKitStandIn();

// One line per call: the method name, then its arguments ("PxPhysics::createMaterial 1 1 0.01"). A full log
// (65,536 lines) drops its older half, so that a long run does not grow it without end.
const std::vector<std::string>& GetPhysicsKitCallLog();
void ClearPhysicsKitCallLog();
// Lines that begin with the text.
std::vector<std::string> FindPhysicsKitCalls(const std::string& prefix);
size_t CountPhysicsKitCalls(const std::string& prefix);

// The next `times` calls of the method ("PxCreateFoundation", "PxInitExtensions", "PxPhysics::createScene", ...)
// fail: creators answer null, initialisers false, operations are refused with an error report; times < 0 fails
// every call until the stand-in is reset.
void FailPhysicsKitCall(const std::string& method, int times = 1);

// Kit objects not released yet, in creation order: their kind ("PxScene", "PxRigidDynamic", ...).
std::vector<std::string> ReportLivePhysicsKitObjects();

// Sends a report through the foundation's error level and error callback, as the kit itself would; nothing
// without a foundation.
void ReportPhysicsKitError(PxErrorCode::Enum code, const char* message, const char* file, int line);

// Reports handed to the scene's event callback at its next fetchResults, before the step's own: a contact pair
// (its points copied) or a trigger pair, as given.
void InjectPhysicsKitContactPair(PxScene& scene, const PxContactPairHeader& header, const PxContactPair& pair,
                                 const std::vector<PxContactPairPoint>& points);
void InjectPhysicsKitTriggerPair(PxScene& scene, const PxTriggerPair& pair);
