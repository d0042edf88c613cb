// Scripts of the renderer binding benchmark: a float changed on a property block and the block given to a renderer,
// and the same loop over empty internal calls of the same signatures.
using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    public static class RendererLoops
    {
        public static MaterialPropertyBlock MakeBlock() { return new MaterialPropertyBlock(); }

        public static void SetPropertyBlocks(Renderer renderer, MaterialPropertyBlock block, int nameID, int count)
        {
            for (int i = 0; i < count; ++i) {
                block.SetFloat(nameID, i);
                renderer.SetPropertyBlock(block);
            }
        }

        public static void EmptyCalls(Renderer renderer, MaterialPropertyBlock block, int nameID, int count)
        {
            for (int i = 0; i < count; ++i) {
                EmptySetFloat(block, nameID, i);
                EmptySetPropertyBlock(renderer, block);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetFloat(MaterialPropertyBlock block, int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetPropertyBlock(Renderer renderer, MaterialPropertyBlock block);
    }
}
