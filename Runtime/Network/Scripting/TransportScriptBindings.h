#pragma once

// Enters the transport's internal calls ("OrbelEngine.Networking.NetworkTransport::..." and its configuration
// wrappers) into the scripting runtime.
void RegisterTransportScriptBindings();
