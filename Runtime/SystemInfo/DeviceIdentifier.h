#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>

// The identifier scripts read as SystemInfo.deviceUniqueIdentifier: 40 lowercase hexadecimal digits of the
// HMAC-SHA-1 keyed with the machine's ID over "<company>/<product>" of the player settings. Stable per machine
// and game, different between games, and the machine's ID cannot be recovered from it. No hardware serial
// number is read: those would follow a person's hardware across every game.

// The machine's ID from /etc/machine-id (32 lowercase hexadecimal digits); without a valid one the GUID stored
// for the user (GetStoredDeviceGuid). Computed once per process.
EngineString GetMachineDeviceIdentifier();
// Installs GetMachineDeviceIdentifier as the source of GetDeviceUniqueIdentifier.
void InstallMachineDeviceIdentifier();

// "DeviceId" of the current user's "Software\\Orbel Technologies": a braced upper-case GUID, made and stored on
// first need; the zero GUID when it can neither be read nor stored.
EngineString GetStoredDeviceGuid();
constexpr const char* kZeroDeviceGuid = "{00000000-0000-0000-0000-000000000000}";

// Exactly 32 lowercase hexadecimal digits, optionally followed by one newline.
bool ParseMachineId(const char* bytes, size_t size, EngineString& id);
// HMAC-SHA-1 as 40 lowercase hexadecimal digits; empty when it could not be made.
EngineString HmacSha1Hex(const EngineString& key, const EngineString& message);

// Tests: read the machine's ID from another file (empty: /etc/machine-id) and forget the cached identifier.
void SetMachineIdPath(const EngineString& path);
void ResetMachineDeviceIdentifier();
