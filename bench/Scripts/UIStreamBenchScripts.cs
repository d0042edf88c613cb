using System.Collections.Generic;
using OrbelEngine;

namespace Bench
{
    // The canvas renderer's stream calls the stream benchmark times, and a loop making the same element copies
    // between the same lists: 800 source vertices in six streams, 200 quads of six indices each built into 1,200
    // vertices, then split into six output streams and an index list.
    public static class UIStreamLoops
    {
        const int kSourceVertices = 800;
        static readonly int[] kQuadCorners = { 0, 1, 2, 2, 3, 0 };

        static List<Vector3> s_Positions, s_Normals, s_OutPositions, s_OutNormals;
        static List<Color32> s_Colors, s_OutColors;
        static List<Vector2> s_Uv0, s_Uv1, s_OutUv0, s_OutUv1;
        static List<Vector4> s_Tangents, s_OutTangents;
        static List<int> s_Indices, s_OutIndices;
        static List<UIVertex> s_Vertices;

        static void Prepare()
        {
            if (s_Positions != null)
                return;
            s_Positions = new List<Vector3>(); s_Normals = new List<Vector3>(); s_Colors = new List<Color32>();
            s_Uv0 = new List<Vector2>(); s_Uv1 = new List<Vector2>(); s_Tangents = new List<Vector4>();
            for (int k = 0; k < kSourceVertices; ++k)
            {
                s_Positions.Add(new Vector3 { x = k, y = 2 * k, z = 0 });
                s_Normals.Add(new Vector3 { x = 0, y = 0, z = -1 });
                s_Colors.Add(new Color32 { r = (byte)(k % 256), g = 10, b = 20, a = 255 });
                s_Uv0.Add(new Vector2 { x = k / 800.0f, y = 0.5f });
                s_Uv1.Add(new Vector2 { x = 0, y = 1 });
                s_Tangents.Add(new Vector4 { x = 1, y = 0, z = 0, w = -1 });
            }
            s_Indices = new List<int>();
            for (int quad = 0; quad < kSourceVertices / 4; ++quad)
                foreach (int corner in kQuadCorners)
                    s_Indices.Add(quad * 4 + corner);
            s_Vertices = new List<UIVertex>();
            s_OutPositions = new List<Vector3>(); s_OutNormals = new List<Vector3>(); s_OutColors = new List<Color32>();
            s_OutUv0 = new List<Vector2>(); s_OutUv1 = new List<Vector2>(); s_OutTangents = new List<Vector4>();
            s_OutIndices = new List<int>();
        }

        // What the output lists hold: every position's x, colour's red and index, summed.
        static int Checksum()
        {
            int sum = 0;
            for (int i = 0; i < s_OutPositions.Count; ++i)
                sum += (int)s_OutPositions[i].x + s_OutColors[i].r + s_OutIndices[i];
            return sum + s_OutTangents.Count + s_OutUv1.Count;
        }

        public static int Engine(int count)
        {
            Prepare();
            for (int n = 0; n < count; ++n)
            {
                CanvasRenderer.CreateUIVertexStream(s_Vertices, s_Positions, s_Colors, s_Uv0, s_Uv1, s_Normals,
                                                    s_Tangents, s_Indices);
                CanvasRenderer.SplitUIVertexStreams(s_Vertices, s_OutPositions, s_OutColors, s_OutUv0, s_OutUv1,
                                                    s_OutNormals, s_OutTangents, s_OutIndices);
            }
            return Checksum();
        }

        public static int Loop(int count)
        {
            Prepare();
            for (int n = 0; n < count; ++n)
            {
                s_Vertices.Clear();
                for (int i = 0; i < s_Indices.Count; ++i)
                {
                    int e = s_Indices[i];
                    UIVertex v;
                    v.position = s_Positions[e];
                    v.normal = s_Normals[e];
                    v.color = s_Colors[e];
                    v.uv0 = s_Uv0[e];
                    v.uv1 = s_Uv1[e];
                    v.tangent = s_Tangents[e];
                    s_Vertices.Add(v);
                }
                s_OutPositions.Clear(); s_OutNormals.Clear(); s_OutColors.Clear();
                s_OutUv0.Clear(); s_OutUv1.Clear(); s_OutTangents.Clear(); s_OutIndices.Clear();
                for (int i = 0; i < s_Vertices.Count; ++i)
                {
                    UIVertex v = s_Vertices[i];
                    s_OutPositions.Add(v.position);
                    s_OutNormals.Add(v.normal);
                    s_OutColors.Add(v.color);
                    s_OutUv0.Add(v.uv0);
                    s_OutUv1.Add(v.uv1);
                    s_OutTangents.Add(v.tangent);
                    s_OutIndices.Add(i);
                }
            }
            return Checksum();
        }
    }
}
