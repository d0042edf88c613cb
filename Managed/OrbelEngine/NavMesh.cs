using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The game's navigation areas: numbers by name and the cost of travelling through each.
    public static class NavMesh
    {
        // Areas run from 0 to 31; others are reported, change nothing and read 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAreaCost(int areaIndex);
        // -1 when no area has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAreaFromName(string areaName);

        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLayerCost(int layer, float cost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetLayerCost(int layer);
        [Obsolete("Use GetAreaFromName instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNavMeshLayerFromName(string layerName);
    }
}
