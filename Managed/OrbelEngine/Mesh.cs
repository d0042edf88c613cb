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

    // Copies of the channels, one element per vertex (empty when the mesh has the channel not, or may not be read),
    // and the triangles of every sub-mesh, strips and quads as triangles. Setters take one element per vertex; null
    // removes the channel.
    public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern Vector3[] vertices
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector3[] normals
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector4[] tangents
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector2[] uv
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector2[] uv2
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector2[] uv3
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Vector2[] uv4
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Color[] colors
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Color32[] colors32
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern int[] triangles
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern BoneWeight[] boneWeights
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern Matrix4x4[] bindposes
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern int subMeshCount
    {
        [MethodImpl(MethodImplOptions.InternalCall)] get;
        [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public Bounds bounds
    {
        get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        set { INTERNAL_set_bounds(ref value); }
    }

    public void SetNormals(List<Vector3> inNormals) { SetNormalsInternal(inNormals); }
    public void SetTangents(List<Vector4> inTangents) { SetTangentsInternal(inTangents); }
    public void SetColors(List<Color> inColors) { SetColorsInternal(inColors); }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTriangles(int[] triangles, int submesh);
    public void GetUVs(int channel, List<Vector2> uvs) { GetUVsInto(uvs, channel, 2); }
    public void GetUVs(int channel, List<Vector3> uvs) { GetUVsInto(uvs, channel, 3); }
    public void GetUVs(int channel, List<Vector4> uvs) { GetUVsInto(uvs, channel, 4); }

    void GetUVsInto<T>(List<T> uvs, int channel, int dimension)
    {
        if (uvs == null)
            throw new System.ArgumentNullException("uvs");
        uvs.Clear();
        if (!CheckCanAccessUVChannel(channel))
            return;
        int count = vertexCount;
        if (uvs.Capacity < count)
            uvs.Capacity = count;
        ResizeList(uvs, count);
        GetUVsInternal(ExtractListData(uvs), channel, dimension);
    }

    [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetTriangles(int submesh);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetIndices(int submesh);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(int[] indices, MeshTopology topology, int submesh);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern MeshTopology GetTopology(int submesh);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Optimize();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void MarkDynamic();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void UploadMeshData(bool markNoLogerReadable);

    [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeIndex(string blendShapeName);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeFrameCount(int shapeIndex);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices,
                                                  Vector3[] deltaNormals, Vector3[] deltaTangents);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearBlendShapes();
    // Frames join the last shape (with a weight above its last frame's) or start a new shape.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices,
                                          Vector3[] deltaNormals, Vector3[] deltaTangents);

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
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNormalsInternal(object normals);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTangentsInternal(object tangents);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorsInternal(object colors);
    [MethodImpl(MethodImplOptions.InternalCall)] extern bool CheckCanAccessUVChannel(int channel);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern System.Array ExtractListData(object list);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResizeList(object list, int size);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetUVsInternal(System.Array uvs, int channel, int dimension);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_bounds(ref Bounds value);
    }
}
