#pragma once

// The internal calls of OrbelEngine.Caching, over the caching manager.
void RegisterCachingScriptBindings();
