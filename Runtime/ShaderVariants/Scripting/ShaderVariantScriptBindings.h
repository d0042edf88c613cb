#pragma once

// The variant collection family and Shader.WarmupAllShaders; added with the modules' internal calls.
void RegisterShaderVariantBindings();
