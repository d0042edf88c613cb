using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace MeshTests
{
    // Scripts that build meshes through the managed Mesh; an exception comes back as "Type:message".
    public static class MeshCalls
    {
        static Vector3 V(float x, float y, float z) { Vector3 v = new Vector3(); v.x = x; v.y = y; v.z = z; return v; }
        static Vector2 UV(float x, float y) { Vector2 v = new Vector2(); v.x = x; v.y = y; return v; }
        static Color32 C(byte r, byte g, byte b, byte a) { Color32 c = new Color32(); c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        // A quad: four vertices with colours and coordinates, two triangles.
        public static Mesh Quad()
        {
            Mesh mesh = new Mesh();
            mesh.SetVertices(new List<Vector3> { V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(0, 1, 0) });
            mesh.SetColors(new List<Color32> { C(255, 0, 0, 255), C(0, 255, 0, 255), C(0, 0, 255, 255), C(1, 2, 3, 4) });
            mesh.SetUVs(0, new List<Vector2> { UV(0, 0), UV(1, 0), UV(1, 1), UV(0, 1) });
            List<Vector4> wide = new List<Vector4>();
            for (int i = 0; i < 4; ++i) { Vector4 w = new Vector4(); w.x = i; w.w = -i; wide.Add(w); }
            mesh.SetUVs(1, wide);
            mesh.SetTriangles(new List<int> { 0, 1, 2, 0, 2, 3 }, 0);
            return mesh;
        }

        // The refusals of the issue, on the quad: each logs and leaves the mesh as it was.
        public static void Refusals(Mesh mesh)
        {
            mesh.SetUVs(0, new List<Vector2> { UV(5, 5), UV(5, 5), UV(5, 5) });
            mesh.SetTriangles(new List<int> { 0, 1, 9 }, 0);
            mesh.SetTriangles(new List<int> { 0, 1, 2, 0, 2, 3, 1 }, 0);
        }

        public static void SetVertices(Mesh mesh) { mesh.SetVertices(new List<Vector3> { V(1, 1, 1) }); }
        public static void SetColors(Mesh mesh) { mesh.SetColors(new List<Color32> { C(1, 2, 3, 4) }); }
        public static void SetUVs(Mesh mesh) { mesh.SetUVs(0, new List<Vector2> { UV(1, 1) }); }
        public static void SetTriangles(Mesh mesh) { mesh.SetTriangles(new List<int> { 0, 0, 0 }, 0); }

        // Shaped like a list, but not one: its storage is a string.
        class FakeList { public string _items = "abcdefgh"; public int _size = 1000; public int _version = 0; }

        // Calls the engine's list readers directly with objects a List<T> overload would never pass.
        static string CallInternal(Mesh mesh, string method, params object[] arguments)
        {
            MethodInfo call = typeof(Mesh).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance);
            try { call.Invoke(mesh, arguments); return "accepted"; }
            catch (TargetInvocationException e) { return e.InnerException.GetType().Name + ":" + e.InnerException.Message; }
        }

        public static string FakeListVertices(Mesh mesh) { return CallInternal(mesh, "SetVerticesInternal", new FakeList()); }
        public static string StringListUVs(Mesh mesh)
        {
            return CallInternal(mesh, "SetUVsInternal", new List<string> { "a", "b", "c", "d" }, 0, 2);
        }
        public static string NarrowUVsAsWide(Mesh mesh)
        {
            return CallInternal(mesh, "SetUVsInternal", new List<Vector2> { UV(0, 0), UV(1, 0), UV(1, 1), UV(0, 1) }, 0, 4);
        }
        public static string VectorsAsTriangles(Mesh mesh)
        {
            return CallInternal(mesh, "SetTrianglesInternal", new List<Vector3> { V(0, 0, 0) }, 0);
        }

        // A list whose count claims more than its storage holds is refused before anything is read.
        public static string DamagedList(Mesh mesh)
        {
            List<int> triangles = new List<int> { 0, 1, 2 };
            FieldInfo size = typeof(List<int>).GetField("_size", BindingFlags.NonPublic | BindingFlags.Instance);
            size.SetValue(triangles, 1 << 20);
            try { mesh.SetTriangles(triangles, 0); return "accepted"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }

        // What a script reads of a mesh, before and after recalculating its normals: counts, the first normal in
        // hundredths and the blend shapes' names.
        public static string ReadBack(Mesh mesh)
        {
            string text = mesh.vertices.Length + " vertices, " + mesh.normals.Length + " normals, " +
                          mesh.triangles.Length + " triangle indices";
            mesh.RecalculateNormals();
            Vector3[] normals = mesh.normals;
            if (normals.Length > 0)
                text += "; first normal " + Hundredths(normals[0].x) + " " + Hundredths(normals[0].y) + " " +
                        Hundredths(normals[0].z);
            text += "; shapes";
            for (int i = 0; i < mesh.blendShapeCount; ++i)
                text += " " + mesh.GetBlendShapeName(i);
            return text;
        }

        static long Hundredths(float value) { return (long)Math.Round(value * 100.0); }

        public static string BlendShapeName(Mesh mesh, int index)
        {
            try {
                return mesh.GetBlendShapeName(index);
            } catch (Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // The lengths of what the getters give (arrays, never null), then recalculated normals.
        public static string ReadLengths(Mesh mesh)
        {
            Vector3[] vertices = mesh.vertices;
            Vector3[] normals = mesh.normals;
            int[] triangles = mesh.triangles;
            mesh.RecalculateNormals();
            return (vertices == null ? "null" : vertices.Length.ToString()) + " " +
                   (normals == null ? "null" : normals.Length.ToString()) + " " +
                   (triangles == null ? "null" : triangles.Length.ToString());
        }

        // Null and empty lists remove a channel; Clear leaves an empty mesh.
        public static void RemoveColorsThenClear(Mesh mesh)
        {
            mesh.SetColors((List<Color32>)null);
            mesh.SetUVs(1, new List<Vector4>());
            mesh.Clear();
        }

        static string Caught(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }

        // The array forms of the channels on the quad: what reads back, what a missing set reads, what null removes.
        public static string ArrayChannels(Mesh mesh)
        {
            Vector3[] normals = { V(0, 0, 1), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0) };
            mesh.normals = normals;
            Vector4[] tangents = new Vector4[4];
            tangents[3].w = -1;
            mesh.tangents = tangents;
            Color[] colors = new Color[4];
            colors[2].g = 0.5f;
            mesh.colors = colors;
            List<Vector4> wide = new List<Vector4>();
            mesh.GetUVs(1, wide);
            string text = Hundredths(mesh.normals[2].y) + " " + Hundredths(mesh.tangents[3].w) + " " +
                          Hundredths(mesh.colors[2].g) + " " + mesh.colors32.Length + " " + Hundredths(mesh.uv[2].x) +
                          " uv2 " + mesh.uv2.Length + " " + wide.Count + " " + Hundredths(wide[3].w) + " uv3 " +
                          mesh.uv3.Length;
            List<Vector2> none = new List<Vector2> { UV(9, 9) };
            mesh.GetUVs(2, none);
            mesh.uv = null;
            Bounds bounds = mesh.bounds;
            return text + " " + none.Count + " uv " + mesh.uv.Length + " bounds " + Hundredths(bounds.extents.x);
        }

        // Sub-meshes: triangles on three leave one; topology and indices by index, out of range too.
        public static string SubMeshes(Mesh mesh)
        {
            mesh.subMeshCount = 3;
            int three = mesh.subMeshCount;
            mesh.triangles = new int[] { 0, 1, 2 };
            mesh.SetIndices(new int[] { 0, 1, 1, 2 }, MeshTopology.Lines, 0);
            return three + " " + mesh.subMeshCount + " " + (int)mesh.GetTopology(0) + " " + mesh.GetIndices(0).Length +
                   " " + mesh.GetTriangles(0).Length + " " + (int)mesh.GetTopology(5) + " " + mesh.GetIndices(7).Length;
        }

        public static string NegativeSubMeshCount(Mesh mesh) { return Caught(() => mesh.subMeshCount = -1); }

        // Frames of two shapes and the refusals of the frame rules; then a frame's deltas read back.
        public static string BlendShapeFrames(Mesh mesh)
        {
            Vector3[] deltas = { V(0, 0, 0), V(1, 0, 0), V(0, 0, 0), V(0, 0, 2) };
            Vector3[] tangents = { V(0, 0, 0), V(0, 0, 0), V(0, 3, 0), V(0, 0, 0) };
            List<string> parts = new List<string>();
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Open", 10, deltas, null, tangents)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Open", 5, deltas, null, null)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Open", 10, deltas, null, null)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Open", 20, deltas, null, null)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Shut", 1, deltas, null, null)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Open", 30, deltas, null, null)));
            parts.Add(Caught(() => mesh.AddBlendShapeFrame("Wide", 1, new Vector3[3], null, null)));
            parts.Add(mesh.blendShapeCount + " " + mesh.GetBlendShapeIndex("Shut") + " " + mesh.GetBlendShapeIndex("No") +
                      " " + mesh.GetBlendShapeFrameCount(0) + " " + Hundredths(mesh.GetBlendShapeFrameWeight(0, 1)));
            parts.Add(Caught(() => mesh.GetBlendShapeFrameWeight(0, 2)));
            Vector3[] outVertices = new Vector3[4];
            Vector3[] outNormals = new Vector3[4];
            Vector3[] outTangents = new Vector3[4];
            outNormals[0].x = 7;
            mesh.GetBlendShapeFrameVertices(0, 0, outVertices, outNormals, outTangents);
            parts.Add(Hundredths(outVertices[1].x) + " " + Hundredths(outVertices[3].z) + " " + Hundredths(outNormals[0].x) +
                      " " + Hundredths(outTangents[2].y));
            parts.Add(Caught(() => mesh.GetBlendShapeFrameVertices(0, 0, new Vector3[2], null, null)));
            mesh.ClearBlendShapes();
            parts.Add(mesh.blendShapeCount.ToString());
            return string.Join("|", parts.ToArray());
        }

        // Every getter of a mesh that may not be read: the lengths, never null.
        public static string LockedGetters(Mesh mesh)
        {
            return mesh.vertices.Length + " " + mesh.normals.Length + " " + mesh.tangents.Length + " " + mesh.uv.Length +
                   " " + mesh.uv4.Length + " " + mesh.colors.Length + " " + mesh.colors32.Length + " " +
                   mesh.triangles.Length + " " + mesh.GetTriangles(0).Length + " " + mesh.GetIndices(0).Length;
        }

        public static void LockedUpload(Mesh mesh)
        {
            mesh.MarkDynamic();
            mesh.UploadMeshData(false);
        }

        // Two quads side by side, batched: one vertex set, one sub-mesh each.
        public static Mesh StaticBatch(Mesh quad)
        {
            Matrix4x4 right = new Matrix4x4();
            right.m00 = right.m11 = right.m22 = right.m33 = 1;
            right.m03 = 10;
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1;
            return StaticBatchingUtility.Combine(new Mesh[] { quad, quad }, new Matrix4x4[] { identity, right },
                                                 new int[] { 0, 0 }, "Batch");
        }

        // Frustum planes of an orthographic box -1..1, then boxes tested against them and against 32 planes.
        public static string Planes()
        {
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1;
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(identity);
            Bounds inside = new Bounds();
            inside.extents = V(0.5f, 0.5f, 0.5f);
            Bounds outside = inside;
            outside.center = V(5, 0, 0);
            Plane[] many = new Plane[32];
            for (int i = 0; i < 32; ++i)
                many[i] = new Plane(V(0, 1, 0), 10);
            // The last plane alone keeps the box out: x <= -3.
            many[31] = new Plane(V(-1, 0, 0), -3);
            return planes.Length + " " + GeometryUtility.TestPlanesAABB(planes, inside) + " " +
                   GeometryUtility.TestPlanesAABB(planes, outside) + " " + GeometryUtility.TestPlanesAABB(many, inside);
        }
    }
}
