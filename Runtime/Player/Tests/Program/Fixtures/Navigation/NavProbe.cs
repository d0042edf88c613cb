using System;
using OrbelEngine;

namespace Sample
{
    // Asks the navigation calls what the scene's two islands give: samples on and off the mesh, a path across one
    // island and one between them, a path asked with a NaN end, corners into arrays too small, a null path, rays
    // along the surface and the triangulation of the mesh.
    public class NavProbe : MonoBehaviour
    {
        void Start()
        {
            NavMeshHit hit;
            bool on = NavMesh.SamplePosition(new Vector3(1.5f, 0, 0.5f), out hit, 0, -1);
            Debug.Log("Sample on the mesh at distance 0: " + on + " " + hit.hit + " " + (hit.distance == 0));
            bool above = NavMesh.SamplePosition(new Vector3(1.5f, 0.5f, 0.5f), out hit, 0, -1);
            Debug.Log("Sample above the mesh at distance 0: " + above + " " + hit.hit + " " + hit.mask);

            NavMeshPath path = new NavMeshPath();
            Debug.Log("New path status " + (int)path.status + ", " + path.corners.Length + " corners");
            bool across = NavMesh.CalculatePath(new Vector3(0.5f, 0, 0.5f), new Vector3(1.5f, 0, 0.5f), -1, path);
            Debug.Log("Path across the island: " + across + ", status " + (int)path.status + ", " +
                      path.corners.Length + " corners");
            bool between = NavMesh.CalculatePath(new Vector3(0.5f, 0, 0.5f), new Vector3(5.5f, 0, 0.5f), -1, path);
            Vector3[] corners = path.corners;
            // Floats print through integers: the runtime's float formatting needs a native helper library.
            Debug.Log("Path between the islands: " + between + ", status " + (int)path.status + ", ends at x*100 " +
                      (int)Math.Round(corners[corners.Length - 1].x * 100));
            bool nan = NavMesh.CalculatePath(new Vector3(0.5f, 0, 0.5f), new Vector3(float.NaN, 0, 0.5f), -1, path);
            Debug.Log("Path to NaN: " + nan + ", status stays " + (int)path.status);
            NavMesh.CalculatePath(new Vector3(0.5f, 0, 0.5f), new Vector3(1.5f, 0, 0.5f), -1, path);
            Debug.Log("Corners into one element: " + path.GetCornersNonAlloc(new Vector3[1]) + ", into four: " +
                      path.GetCornersNonAlloc(new Vector3[4]) + ", into none: " + path.GetCornersNonAlloc(null));
            try {
                NavMesh.CalculatePath(new Vector3(0, 0, 0), new Vector3(1, 0, 1), -1, null);
                Debug.Log("A null path was taken");
            } catch (NullReferenceException refused) {
                Debug.Log("A null path is refused: " + refused.Message);
            }
            SurveySurface();
            Application.Quit();
        }

        // Floats print through integers: the runtime's float formatting needs a native helper library.
        static string Hundredths(Vector3 v)
        {
            return (int)Math.Round(v.x * 100) + " " + (int)Math.Round(v.y * 100) + " " + (int)Math.Round(v.z * 100);
        }

        static string Describe(bool result, NavMeshHit hit)
        {
            return result + " " + hit.hit + ", at " + Hundredths(hit.position) + ", normal " + Hundredths(hit.normal) +
                   ", distance " + (int)Math.Round(hit.distance * 100) + ", mask " + hit.mask;
        }

        void SurveySurface()
        {
            NavMeshHit hit;
            bool blocked = NavMesh.Raycast(new Vector3(0.5f, 0, 0.5f), new Vector3(4.5f, 0, 0.75f), out hit, -1);
            Debug.Log("Ray off the island: " + Describe(blocked, hit));
            blocked = NavMesh.Raycast(new Vector3(0.25f, 0.5f, 0.5f), new Vector3(1.75f, 0.25f, 0.25f), out hit, -1);
            Debug.Log("Ray across the island: " + Describe(blocked, hit));
            bool edge = NavMesh.FindClosestEdge(new Vector3(1.25f, 0, 0.75f), out hit, -1);
            Debug.Log("Edge: " + Describe(edge, hit));
            NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
            Vector3 sum = new Vector3(0, 0, 0);
            foreach (Vector3 vertex in triangulation.vertices)
                sum += vertex;
            int indexSum = 0;
            foreach (int index in triangulation.indices)
                indexSum += index;
            Debug.Log("Triangulation: " + triangulation.vertices.Length + " vertices summing " + Hundredths(sum) + ", " +
                      triangulation.indices.Length + " indices summing " + indexSum + ", " +
                      triangulation.areas.Length + " areas");
#pragma warning disable 618
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
#pragma warning restore 618
            Debug.Log("Old triangulation: " + vertices.Length + " vertices, " + indices.Length + " indices");
        }
    }
}
