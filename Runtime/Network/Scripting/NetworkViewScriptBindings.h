#pragma once

// Enters the internal calls of network views, the script bit stream and the send rate into the scripting runtime,
// and installs the packing of script state through "OnSerializeNetworkView".
void RegisterNetworkViewScriptBindings();
