#include "Runtime/Renderers/PropertyBlock.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

ShaderPropertySheet* MakePropertyBlockWritable(ShaderPropertySheet*& block, int label)
{
    if (!block || block->GetRefCount() == 1)
        return block;
    ShaderPropertySheet* copy = ShaderPropertySheet::Create(label);
    copy->CopyFrom(*block);
    block->Release();
    block = copy;
    return block;
}

void ReleasePropertyBlock(ShaderPropertySheet*& block)
{
    if (!block)
        return;
    block->Release();
    block = nullptr;
}
