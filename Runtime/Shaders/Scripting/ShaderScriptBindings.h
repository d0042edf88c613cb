#pragma once

// The internal calls of OrbelEngine.Shader and OrbelEngine.Material; added with the modules' internal calls.
void RegisterShaderBindings();
