using OrbelEngine;

namespace Sample {
// Reads the tent mesh the scene names: its vertices, the triangles its one strip gives, the normal at its apex
// (its highest vertex) once the normals are recalculated, since the mesh stores none, and its blend shape. Then
// the tent shows that mesh beside a copy of it mirrored about x: one mesh combined from both, which its filter
// hands to its renderer.
public class Tent : MonoBehaviour
{
    public Mesh mesh;

    void Start()
    {
        if (!mesh) {
            Debug.Log("Tent has no mesh", this);
            return;
        }
        Vector3[] vertices = mesh.vertices;
        int triangles = mesh.triangles.Length / 3;
        mesh.RecalculateNormals();
        Vector3[] normals = mesh.normals;
        int apex = 0;
        for (int i = 1; i < vertices.Length; ++i)
            if (vertices[i].y > vertices[apex].y)
                apex = i;
        string apexNormal = apex < normals.Length ? Figures.Hundredths(normals[apex]) : "none";
        string shape = mesh.blendShapeCount > 0 ? "blend shape " + mesh.GetBlendShapeName(0) : "no blend shape";
        Debug.Log("Tent mesh " + vertices.Length + " vertices, " + triangles +
                      " triangles from its strip, apex normal " + apexNormal + ", " + shape,
                  this);
        ShowWithItsMirror();
    }

    // The mirror's half is placed this far along x, clear of the tent's own half (-1 to 1).
    const float kMirrorOffset = 2.5f;

    void ShowWithItsMirror()
    {
        MeshFilter filter = GetComponent<MeshFilter>();
        if (!filter) {
            Debug.Log("Tent has no mesh filter", this);
            return;
        }
        CombineInstance[] halves = new CombineInstance[2];
        halves[0].mesh = mesh;
        halves[0].transform = Scaled(1, 0);
        halves[1].mesh = mesh;
        halves[1].transform = Scaled(-1, kMirrorOffset);
        Mesh combined = new Mesh();
        combined.CombineMeshes(halves);
        filter.sharedMesh = combined;
        Debug.Log("Tent combined " + halves.Length + " instances: " + combined.vertices.Length + " vertices, " +
                      combined.triangles.Length + " indices",
                  this);
    }

    // x scaled (by -1 to mirror it), then moved along x.
    static Matrix4x4 Scaled(float x, float offset)
    {
        Matrix4x4 m = new Matrix4x4();
        m.m00 = x;
        m.m11 = 1;
        m.m22 = 1;
        m.m33 = 1;
        m.m03 = offset;
        return m;
    }
}
}
