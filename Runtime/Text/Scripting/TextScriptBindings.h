#pragma once

// The internal calls of the managed TextGenerator: it owns a TextGeneratorData and copies its records out.
void RegisterTextGeneratorScriptBindings();
