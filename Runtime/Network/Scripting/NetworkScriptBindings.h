#pragma once

// Enters the legacy networking's internal calls ("OrbelEngine.Network::...") into the scripting runtime.
void RegisterNetworkScriptBindings();
