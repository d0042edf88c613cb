#pragma once

#include <string>

namespace Enlighten {
struct InputWorkspace;
struct ClusterAlbedoWorkspaceMaterialData;
} // namespace Enlighten

// What the stand-in's sources share: the journal and the injected failures.
namespace gikit {
// Journals the call; true when an injected failure answers it.
bool Enter(const char* method, const std::string& arguments = std::string());
// True when an injected failure answers the call; journals only then.
bool ShouldFailQuietly(const char* method);
// Blocks while the tests hold the update threads.
void WaitWhileUpdatesHeld();
// The kit's own error and warning reports.
void ReportKitError(const char* message);
void ReportKitWarning(const char* message);
// The validators' checks without a journal line or an injected failure.
bool IsValidInputWorkspace(const Enlighten::InputWorkspace& workspace);
bool IsValidAlbedoMaterialData(const Enlighten::ClusterAlbedoWorkspaceMaterialData& data);
} // namespace gikit
