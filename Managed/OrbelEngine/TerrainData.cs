using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A terrain's heights, splat maps, details and trees. A new one has a flat 33 x 33 heightmap.
    public sealed class TerrainData : Object
    {
        public TerrainData() { Internal_Create(this); }

        public extern int heightmapWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int heightmapHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // World size: the sample steps times the sides, and the height of a full sample.
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }

        // World height of a sample; coordinates outside the heightmap read its border.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetHeight(int x, int y);

        // World height at coordinates from 0 to 1 over the heightmap.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetInterpolatedHeight(float x, float y);

        // Heights from 0 to 1 of a rectangle, indexed [y, x].
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float[,] GetHeights(int xBase, int yBase, int width, int height);

        public extern int treeInstanceCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public TreeInstance GetTreeInstance(int index)
        {
            TreeInstance value;
            INTERNAL_CALL_GetTreeInstance(this, index, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTreeInstance(TerrainData self, int index, out TreeInstance value);

        // Splat layers, and the alphamap textures that weigh them four to a texture.
        public extern int alphamapLayers
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int alphamapTextureCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Layer weights from 0 to 1 of an alphamap rectangle, indexed [y, x, layer].
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float[,,] GetAlphamaps(int x, int y, int width, int height);

        // The detail layers used in a rectangle of detail samples, and one layer's object counts indexed [y, x].
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(TerrainData mono);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector3 value);
    }
}
