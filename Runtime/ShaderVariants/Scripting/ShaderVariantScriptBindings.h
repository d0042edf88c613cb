#pragma once

// The variant collection family; added with the modules' internal calls.
void RegisterShaderVariantBindings();
