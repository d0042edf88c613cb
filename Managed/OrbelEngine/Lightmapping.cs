using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // How baked lightmaps encode direction: none, combined with the colour, or in a separate lightmap.
    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
        SeparateDirectional = 2,
    }

    // One baked lightmap and its directional companion.
    public sealed class LightmapData
    {
        internal Texture2D m_Light;
        internal Texture2D m_Dir;

        public Texture2D lightmapLight { get { return m_Light; } set { m_Light = value; } }
        public Texture2D lightmapDir { get { return m_Dir; } set { m_Dir = value; } }
    }

    // The active scene's baked lightmaps.
    public sealed class LightmapSettings : Object
    {
        // Setting them copies the array: a null element raises and changes nothing.
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern LightProbes lightProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Reset();

        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // The scene's baked light probes.
    public sealed class LightProbes : Object
    {
        public extern int count
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int cellCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A copy of the probes' positions.
        public extern Vector3[] positions
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A copy of the baked coefficients, one record per probe; a new array must hold one per probe.
        public extern Rendering.SphericalHarmonicsL2[] bakedProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The probes' blend at the position, starting from the renderer's cell when one is given; unchanged when
        // the scene has no light probes.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer,
                                                out Rendering.SphericalHarmonicsL2 probe)
        {
            probe = new Rendering.SphericalHarmonicsL2();
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer,
                                                              out Rendering.SphericalHarmonicsL2 probe);
    }

    // Every component that draws.
    public partial class Renderer : Component
    {
        // The baked lightmap's index in LightmapSettings.lightmaps; -1 for none (an index above 65535 is refused
        // and stores none).
        public extern int lightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int realtimeLightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // The real-time GI run time.
    public sealed class DynamicGI
    {
        // On: every frame solves until no system has work left.
        public static extern bool synchronousMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Scales the real-time indirect light; kept within 0-5.
        public static extern float indirectScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
