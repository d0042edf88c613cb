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

    // On a game object with a mesh filter and a mesh renderer: reads the filter's own mesh twice, sets meshes
    // through both setters, and combines what a mesh refuses to combine, logging each outcome.
    public class FilterProbe : MonoBehaviour
    {
        static CombineInstance Part(Mesh mesh, int subMesh)
        {
            CombineInstance part = new CombineInstance();
            part.mesh = mesh;
            part.subMeshIndex = subMesh;
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1;
            part.transform = identity;
            return part;
        }

        void Start()
        {
            MeshFilter filter = GetComponent<MeshFilter>();
            Mesh shared = filter.sharedMesh;
            Mesh own = filter.mesh;
            Debug.Log("Filter own mesh " + own.name + ", again the same " + ReferenceEquals(own, filter.mesh) +
                      ", now shared " + ReferenceEquals(own, filter.sharedMesh) + ", source kept " + shared.name);
            filter.mesh = null;
            Debug.Log("Filter mesh set to null: shared " +
                      (filter.sharedMesh == null ? "none" : filter.sharedMesh.name));
            filter.mesh = shared;
            Debug.Log("Filter mesh set back: shared " + filter.sharedMesh.name);

            CombineInstance part = Part(shared, 0);
            Debug.Log("Combine instance names " + part.mesh.name + ", an empty one " +
                      (Part(null, 0).mesh == null ? "none" : "some"));
            own.CombineMeshes(new CombineInstance[] { Part(shared, 0), Part(own, 0) });
            Debug.Log("Combining into an input refused: " + own.vertices.Length + " vertices kept");
            own.CombineMeshes(new CombineInstance[] { Part(null, 0), Part(shared, 7) });
            Debug.Log("Nothing to combine: " + own.vertices.Length + " vertices");
            own.CombineMeshes(new CombineInstance[] { Part(shared, 0), Part(shared, 0) }, false);
            Debug.Log("Combined apart: " + own.vertices.Length + " vertices, " + own.triangles.Length + " indices");
            try {
                own.CombineMeshes(null);
            } catch (ArgumentNullException e) {
                Debug.Log("Combine without instances refused: " + e.ParamName);
            }
        }
    }
}
