using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // Names the mesh its game object shows. `mesh` is the filter's own copy, made on first use; `sharedMesh` the
    // mesh as it is named, which other filters may share.
    public sealed class MeshFilter : Component
    {
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // One input of Mesh.CombineMeshes: a sub-mesh of a mesh and the matrix that moves it. The engine reads the
    // fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        int m_MeshInstanceID;
        int m_SubMeshIndex;
        Matrix4x4 m_Transform;

        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Mesh InternalGetMesh(int instanceID);
    }
}
