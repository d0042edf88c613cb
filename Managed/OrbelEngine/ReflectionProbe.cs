using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // Captures the surroundings of a point for the reflections of the renderers its box touches.
    public sealed class ReflectionProbe : Behaviour
    {
    }

    // A probe that affects a renderer and its weight; the engine writes the fields by name.
    [StructLayout(LayoutKind.Sequential)]
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }

    public partial class Renderer
    {
        // The probes that shade this renderer, best first, with their weights (the list is left alone when the
        // renderer uses no probes).
        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetClosestReflectionProbesInternal(object result);
    }

    // Draws the mesh of its game object's MeshFilter.
    public class MeshRenderer : Renderer
    {
        // A mesh whose vertex streams add to the filter's mesh (per-renderer colours, for instance).
        public extern Mesh additionalVertexStreams
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
