using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // A plane as the engine stores it: points p with dot(normal, p) + distance = 0.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, float d) { m_Normal = inNormal; m_Distance = d; }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }

    public sealed class GeometryUtility
    {
        // The six planes of a world-to-clip matrix: left, right, bottom, top, near, far.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }

        // True when the box lies at least partly on the inner side of every plane.
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds)
        {
            return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
    }

    // Combines meshes the way static batching lays them out: one combined vertex set, one sub-mesh per input.
    public sealed class StaticBatchingUtility
    {
        [StructLayout(LayoutKind.Sequential)]
        internal struct MeshSubsetCombineVertices
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct MeshSubsetCombineIndices
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }

        // The meshes' vertices moved by their matrices, then each sub-mesh's triangles as its own sub-mesh; the
        // result may no longer be read by scripts.
        public static Mesh Combine(Mesh[] meshes, Matrix4x4[] transforms, int[] subMeshes, string name)
        {
            int count = meshes.Length;
            MeshSubsetCombineVertices[] vertices = new MeshSubsetCombineVertices[count];
            MeshSubsetCombineIndices[] indices = new MeshSubsetCombineIndices[count];
            int offset = 0;
            Vector4 identity = new Vector4 { x = 1, y = 1, z = 0, w = 0 };
            for (int i = 0; i < count; ++i) {
                int id = meshes[i] != null ? meshes[i].GetInstanceID() : 0;
                vertices[i] = new MeshSubsetCombineVertices { meshInstanceID = id, transform = transforms[i],
                                                              lightmapScaleOffset = identity,
                                                              realtimeLightmapScaleOffset = identity };
                indices[i] = new MeshSubsetCombineIndices { meshInstanceID = id, vertexOffset = offset,
                                                            subMeshIndex = subMeshes[i], transform = transforms[i] };
                // Only the meshes the engine combines take vertices: readable ones with that sub-mesh.
                if (meshes[i] != null && meshes[i].isReadable && subMeshes[i] >= 0 &&
                    subMeshes[i] < meshes[i].subMeshCount)
                    offset += meshes[i].vertexCount;
            }
            Mesh combined = InternalCombineVertices(vertices, name);
            InternalCombineIndices(indices, combined);
            return combined;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh InternalCombineVertices(MeshSubsetCombineVertices[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalCombineIndices(MeshSubsetCombineIndices[] submeshes, Mesh combinedMesh);
    }
}
