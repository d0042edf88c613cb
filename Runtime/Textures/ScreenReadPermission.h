#pragma once

// Process-wide permission to read screen pixels back into a texture. It starts granted; using a downloaded texture
// whose origin did not authorise access revokes it for the rest of the process.
namespace ScreenReadPermission {
// The text of the SecurityException a script gets when it reads the screen without permission.
inline constexpr const char kDeniedMessage[] = "Reading from the screen is not allowed when you have used a downloaded "
                                               "texture without proper crossdomain.xml authorization";

bool IsGranted();
void Revoke();
// Grants it again: start-up only (and tests).
void Reset();
// Null when screen pixels may be read; otherwise the exception text the script binding raises.
const char* CheckReadScreen();
} // namespace ScreenReadPermission
