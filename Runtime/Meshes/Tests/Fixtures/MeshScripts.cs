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

        // The getters of a mesh that is not readable: arrays, never null.
        public static string ReadLocked(Mesh mesh)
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
            mesh.SetColors(null);
            mesh.SetUVs(1, new List<Vector4>());
            mesh.Clear();
        }
    }
}
