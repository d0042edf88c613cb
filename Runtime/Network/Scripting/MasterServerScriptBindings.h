#pragma once

// Enters the master server's internal calls ("OrbelEngine.MasterServer::...") into the scripting runtime.
void RegisterMasterServerScriptBindings();
