#pragma once

// Enters the older download API's internal calls ("OrbelEngine.WWW::...") into the scripting runtime.
void RegisterWWWScriptBindings();
