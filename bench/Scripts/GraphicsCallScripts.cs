// Scripts of the engine-binding call benchmark's graphics rows: immediate-mode vertices and a mesh's vertices
// read and written whole.
using OrbelEngine;

namespace Bench
{
    public static class GraphicsCallLoops
    {
        public static float ImmediateVertices(int count)
        {
            GL.Begin(GL.TRIANGLES);
            for (int i = 0; i < count; ++i)
                GL.Vertex3(i, 1.0f, 2.0f);
            GL.End();
            return count;
        }

        public static Mesh MakeMesh(int count)
        {
            Vector3[] vertices = new Vector3[count];
            for (int i = 0; i < count; ++i)
                vertices[i] = new Vector3(i, 0.5f, -1.0f);
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            return mesh;
        }

        // The last vertex's x as the last get gave it.
        public static float MeshVerticesGetSet(Mesh mesh, int count)
        {
            float last = -1.0f;
            for (int i = 0; i < count; ++i) {
                Vector3[] vertices = mesh.vertices;
                mesh.vertices = vertices;
                last = vertices[vertices.Length - 1].x;
            }
            return last;
        }
    }
}
