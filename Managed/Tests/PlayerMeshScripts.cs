using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace PlayerMeshTests
{
    // Builds a quad mesh in Start, then asks for what a mesh refuses, and logs how far it got.
    public class MeshBuilder : MonoBehaviour
    {
        static Vector2 UV(float x, float y) { Vector2 v = new Vector2(); v.x = x; v.y = y; return v; }

        // Shaped like a list, but its storage is a string.
        class FakeList { public string _items = "abcdefgh"; public int _size = 1000; public int _version = 0; }

        void Start()
        {
            Mesh mesh = new Mesh();
            mesh.SetVertices(new List<Vector3> { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) });
            List<Color32> colors = new List<Color32>();
            for (int i = 0; i < 4; ++i) { Color32 c = new Color32(); c.r = 255; c.a = 255; colors.Add(c); }
            mesh.SetColors(colors);
            mesh.SetUVs(0, new List<Vector2> { UV(0, 0), UV(1, 0), UV(1, 1), UV(0, 1) });
            mesh.SetTriangles(new List<int> { 0, 1, 2, 0, 2, 3 }, 0);
            Debug.Log("Mesh built from a script");

            mesh.SetUVs(0, new List<Vector2> { UV(0, 0), UV(1, 0), UV(1, 1) });
            mesh.SetTriangles(new List<int> { 0, 1, 9 }, 0);
            mesh.SetTriangles(new List<int> { 0, 1, 2, 0, 2, 3, 1 }, 0);

            List<int> damaged = new List<int> { 0, 1, 2 };
            typeof(List<int>).GetField("_size", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(damaged, 1 << 24);
            try { mesh.SetTriangles(damaged, 0); Debug.Log("Damaged list accepted"); }
            catch (ArgumentException e) { Debug.Log("Damaged list refused: " + e.Message); }

            // Objects the List overloads never pass, handed to the engine's readers directly.
            MethodInfo setVertices = typeof(Mesh).GetMethod("SetVerticesInternal", BindingFlags.NonPublic | BindingFlags.Instance);
            MethodInfo setUVs = typeof(Mesh).GetMethod("SetUVsInternal", BindingFlags.NonPublic | BindingFlags.Instance);
            try { setVertices.Invoke(mesh, new object[] { new FakeList() }); Debug.Log("Fake list accepted"); }
            catch (TargetInvocationException e) { Debug.Log("Fake list refused: " + e.InnerException.Message); }
            try { setUVs.Invoke(mesh, new object[] { new List<string> { "a", "b", "c", "d" }, 0, 2 }); Debug.Log("String list accepted"); }
            catch (TargetInvocationException e) { Debug.Log("String list refused: " + e.InnerException.Message); }

            mesh.Clear();
            Debug.Log("Mesh script done");
        }
    }

    // Asks its line renderer for what it refuses and logs what it keeps; logs its trail's settings, then clears it.
    public class LineProbe : MonoBehaviour
    {
        void Start()
        {
            LineRenderer line = GetComponent<LineRenderer>();
            line.SetVertexCount(-1);
            line.SetVertexCount(2);
            line.SetPositions(new Vector3[] { new Vector3(0, 1, 0), new Vector3(0, 2, 0), new Vector3(0, 3, 0) });
            try { line.SetPositions(null); Debug.Log("Null positions accepted"); }
            catch (ArgumentException e) { Debug.Log("Null positions refused: " + e.Message); }
            Debug.Log("Line world space " + line.useWorldSpace);
            line.useWorldSpace = !line.useWorldSpace;
            Debug.Log("Line world space now " + line.useWorldSpace);
            TrailRenderer trail = GetComponent<TrailRenderer>();
            trail.time = 0.25f;
            trail.autodestruct = true;
            trail.Clear();
            Debug.Log("Trail time " + (trail.time == 0.25f) + ", autodestruct " + trail.autodestruct);
        }
    }
}
