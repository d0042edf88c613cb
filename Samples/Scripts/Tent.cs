using OrbelEngine;

namespace Sample {
// Reads the tent mesh the scene names: its vertices, the triangles its one strip gives, the normal at its apex
// (its highest vertex) once the normals are recalculated, since the mesh stores none, and its blend shape.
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
    }
}
}
