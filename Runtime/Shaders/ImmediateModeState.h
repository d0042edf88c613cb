#pragma once

struct ShaderChannelMap;

// The pass a script set last for its immediate drawing: the shader of the material and the channels the pass
// reads (null when nothing was bound). Main thread only.
struct ImmediateModeState
{
    int shaderInstanceID = 0;
    const ShaderChannelMap* channels = nullptr;
};
ImmediateModeState& GetImmediateModeState();
