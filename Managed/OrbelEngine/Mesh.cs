using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
// Geometry that scripts build and read: vertices with their normals, colours and texture coordinates, triangles
// by sub-mesh and the names of the blend shapes. Every setter takes one element per vertex; an empty or null
// list removes the channel.
public sealed class Mesh : Object
{
    public Mesh() { Internal_Create(this); }

    // Empties the mesh; the vertex channels it had stay set up for the next vertices.
    public void Clear() { Clear(true); }
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void Clear(bool keepVertexLayout);

    public void SetVertices(List<Vector3> inVertices) { SetVerticesInternal(inVertices); }
    public void SetColors(List<Color32> inColors) { SetColors32Internal(inColors); }
    // Texture coordinate set 0 to 3 with two, three or four components.
    public void SetUVs(int channel, List<Vector2> uvs) { SetUVsInternal(uvs, channel, 2); }
    public void SetUVs(int channel, List<Vector3> uvs) { SetUVsInternal(uvs, channel, 3); }
    public void SetUVs(int channel, List<Vector4> uvs) { SetUVsInternal(uvs, channel, 4); }
    public void SetTriangles(List<int> triangles, int submesh) { SetTrianglesInternal(triangles, submesh); }

    // Copies of the positions and normals, one per vertex (empty when the mesh has none), and the triangles of
    // every sub-mesh, strips and quads as triangles.
    public extern Vector3[] vertices
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }
    public extern Vector3[] normals
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }
    public extern int[] triangles
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    // Normals from the triangles, each weighed by its area.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void RecalculateNormals();

    public extern int blendShapeCount
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }
    // ArgumentException for an index outside the shapes.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern string GetBlendShapeName(int shapeIndex);

    // This mesh becomes the instances' sub-meshes: one sub-mesh for all or one each, each instance moved by its
    // transform unless useMatrices is false.
    public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
    public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void Internal_Create(Mesh mono);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SetVerticesInternal(object vertices);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SetColors32Internal(object colors);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SetUVsInternal(object uvs, int channel, int dimension);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SetTrianglesInternal(object triangles, int submesh);
    }
}
