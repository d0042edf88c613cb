#pragma once

// Enters the internal calls of OrbelWebRequest and its handlers ("OrbelEngine.Experimental.Networking...") into the
// scripting runtime: the request calls, then the handler calls.
void RegisterWebRequestScriptBindings();
