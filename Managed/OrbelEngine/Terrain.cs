using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Puts terrain data into a scene and draws its heightmap for every camera that sees it.
    public sealed class Terrain : Behaviour
    {
        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The terrain enabled first among those still enabled, or null.
        public static extern Terrain activeTerrain
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The height of the surface below the point, relative to the terrain's own position.
        public float SampleHeight(Vector3 worldPosition)
        {
            return INTERNAL_CALL_SampleHeight(this, ref worldPosition);
        }

        // Plants a tree of a prototype of the terrain data, on the ground at its x and z (0 to 1).
        public void AddTreeInstance(TreeInstance instance)
        {
            INTERNAL_CALL_AddTreeInstance(this, ref instance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_SampleHeight(Terrain self, ref Vector3 worldPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddTreeInstance(Terrain self, ref TreeInstance instance);
    }
}
