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
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // Every component that draws.
    public class Renderer : Component
    {
        // The baked lightmap's index in LightmapSettings.lightmaps; -1 for none.
        public extern int lightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int realtimeLightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
