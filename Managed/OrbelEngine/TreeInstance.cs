namespace OrbelEngine
{
    // One tree of a terrain: position from 0 to 1 over the terrain, sizes, rotation about the up axis in radians,
    // tints and its prototype. The engine's own record, byte for byte.
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }
}
