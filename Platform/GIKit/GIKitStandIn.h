#pragma once

#include "Platform/GIKit/GIKit.h"

#include <string>
#include <vector>

// Control of the GI kit stand-in: the journal of its calls and failures to inject.

// Back to a fresh kit: journal and injected failures cleared.
void ResetGIKitStandIn();

// One line per call: the call's name, then its arguments ("Geo::GeoRGBXTexture::Load 8 8"). A full journal
// (65,536 lines) drops its older half. Allocations are not journalled (there are too many), only failed ones.
const std::vector<std::string>& GetGIKitCallLog();
void ClearGIKitCallLog();
std::vector<std::string> FindGIKitCalls(const std::string& prefix);
size_t CountGIKitCalls(const std::string& prefix);

// The next `times` calls of the named call fail ("Geo::AnsiAllocator::Allocate" answers null, a validator or a
// load answers false); times < 0 fails every call until the reset.
void FailGIKitCall(const std::string& method, int times = 1);

// Blocks the stand-in's allocator handed out and has not had back.
size_t CountLiveGIKitAllocations();

// While held, the update managers' own threads start no further command or step (they stay busy), so that tests
// can see what a frame does while the kit is busy. Releasing lets them go on.
void HoldGIKitUpdates(bool hold);
