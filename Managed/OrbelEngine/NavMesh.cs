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

        // The nearest point of the mesh within maxDistance of sourcePosition, on the areas of areaMask.
        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                        float maxDistance, int areaMask);

        // A path over the areas of areaMask into path; false when none was found.
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask,
                                         NavMeshPath path)
        {
            // The native call refuses a null path first; a failed search leaves the path as it was.
            bool found = INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
            path.m_corners = null;
            return found;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                               int areaMask, NavMeshPath path);

        // Along the surface from the mesh point nearest sourcePosition towards targetPosition: true when something
        // stopped the ray first; hit holds where the ray ended either way.
        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                 out NavMeshHit hit, int areaMask);

        // The boundary edge nearest the mesh point nearest sourcePosition.
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                         int areaMask);

        // The loaded mesh as triangles; empty while none is loaded.
        public static NavMeshTriangulation CalculateTriangulation()
        {
            return (NavMeshTriangulation)TriangulateInternal();
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern object TriangulateInternal();

        [Obsolete("Use CalculateTriangulation instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Triangulate(out Vector3[] vertices, out int[] indices);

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

    // What a navigation query found; hit is false when it found nothing.
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int mask { get { return m_Mask; } set { m_Mask = value; } }
        public bool hit { get { return m_Hit != 0; } set { m_Hit = value ? 1 : 0; } }
    }

    // The loaded mesh as triangles: three indices into vertices per triangle, and each triangle's area.
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;

        [Obsolete("Use areas instead.")]
        public int[] layers { get { return areas; } }
    }

    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2
    }

    // A path found over the mesh: its status and its corner points.
    public sealed class NavMeshPath
    {
        internal IntPtr m_Ptr;
        internal Vector3[] m_corners;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern NavMeshPath();
        ~NavMeshPath() { DestroyNavMeshPath(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyNavMeshPath();

        // The corners into results; the number written.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetCornersNonAlloc(Vector3[] results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector3[] CalculateCornersInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ClearCornersInternal();

        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }

        public Vector3[] corners
        {
            get
            {
                if (m_corners == null)
                    m_corners = CalculateCornersInternal();
                return m_corners;
            }
        }

        public extern NavMeshPathStatus status
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
