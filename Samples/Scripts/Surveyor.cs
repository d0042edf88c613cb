using System;
using OrbelEngine;

namespace Sample
{
    // Surveys what the scene brought beside its objects: its baked lightmaps and which one the first block uses, the
    // hill's terrain data and its splat layers, the hill's height under the surveyor, the game's navigation areas, a
    // path over the courtyard floor from the bench to the gate, the floor's edge nearest the bench and whether the gate
    // can be seen from the bench along the floor. A lightmaps mode that does not exist is refused and changes nothing,
    // and so is a read of heights past the border of a terrain data made here. On frame 5 it logs the real-time GI's
    // light probe at the mural.
    public class Surveyor : MonoBehaviour
    {
        public TerrainData terrain;
        public Terrain hill;
        int m_Frames;

        // Each frame solves the real-time GI fully, so that frame 5's probes are the same on every machine.
        void Awake()
        {
            DynamicGI.synchronousMode = true;
        }

        void Update()
        {
            if (++m_Frames != 5)
                return;
            GameObject mural = GameObject.Find("Mural");
            if (!mural)
                return;
            OrbelEngine.Rendering.SphericalHarmonicsL2 probe;
            LightProbes.GetInterpolatedProbe(mural.transform.position, null, out probe);
            Debug.Log("GI at the mural: probe (" + Hundredths(probe[0, 0]) + ", " + Hundredths(probe[1, 0]) + ", " +
                          Hundredths(probe[2, 0]) + ")",
                      this);
        }

        void Start()
        {
            if (terrain)
                Debug.Log("Terrain data " + terrain.heightmapWidth + " x " + terrain.heightmapHeight + ", size " +
                          Hundredths(terrain.size) + ", centre height " +
                          Hundredths(terrain.GetInterpolatedHeight(0.5f, 0.5f)), this);
            else
                Debug.Log("Surveyor has no terrain data", this);
            if (terrain)
                SurveySplats();
                SurveyGrass();
            if (hill)
                Debug.Log("Hill height under the surveyor " + Hundredths(hill.SampleHeight(transform.position)), this);
            PlantTree();
            SurveyNewTerrainData();
            SurveyAreas();
            SurveyPath();
            LightmapData[] lightmaps = LightmapSettings.lightmaps;
            GameObject block = GameObject.Find("Block 1");
            Renderer blockRenderer = block ? block.GetComponent<Renderer>() : null;
            Debug.Log("Lightmaps " + lightmaps.Length + " (mode " + (int)LightmapSettings.lightmapsMode +
                      "), Block 1 uses lightmap " + (blockRenderer ? blockRenderer.lightmapIndex.ToString() : "none"),
                      this);
            try {
                LightmapSettings.lightmapsMode = (LightmapsMode)3;
            } catch (ArgumentException refused) {
                Debug.Log("Surveyor cannot set lightmaps mode 3 (" + refused.Message + "), mode stays " +
                          (int)LightmapSettings.lightmapsMode, this);
            }
        }

        // One more tree at the hill's centre: the terrain stands it on the ground (half the hill's full height).
        void PlantTree()
        {
            if (!hill || !terrain)
                return;
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.5f, 0f, 0.5f);
            tree.widthScale = 1f;
            tree.heightScale = 1f;
            tree.color = new Color32 { r = 255, g = 255, b = 255, a = 255 };
            tree.lightmapColor = tree.color;
            hill.AddTreeInstance(tree);
            int count = terrain.treeInstanceCount;
            Debug.Log("Hill trees " + count + ", the new one stands at " +
                      Hundredths(terrain.GetTreeInstance(count - 1).position.y), this);
        }

        // The hill's layers (grass, then sand weighed by height): 16 x 16, the smallest alphamap, reaches from the
        // corner at the foot up to the top.
        void SurveySplats()
        {
            float[,,] weights = terrain.GetAlphamaps(0, 0, 16, 16);
            float top = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    top = Math.Max(top, weights[y, x, terrain.alphamapLayers - 1]);
            Debug.Log("Hill splat " + terrain.alphamapLayers + " layers in " + terrain.alphamapTextureCount +
                      " alphamap, sand " + Hundredths(top) + " at the top, " +
                      Hundredths(weights[0, 0, terrain.alphamapLayers - 1]) + " at the foot", this);
        }

        // The hill's grass (one layer) grows round its foot: a sample there holds its count, the top none.
        void SurveyGrass()
        {
            int[] layers = terrain.GetSupportedLayers(0, 0, 32, 32);
            if (layers.Length == 0)
                return;
            int[,] foot = terrain.GetDetailLayer(4, 6, 1, 1, layers[0]);
            int[,] top = terrain.GetDetailLayer(16, 16, 1, 1, layers[0]);
            Debug.Log("Hill grass " + layers.Length + " layer" + (layers.Length == 1 ? "" : "s") + ", " + foot[0, 0] +
                      " at the foot, " + top[0, 0] + " on top", this);
        }

        // A terrain data made here is flat; a read ending at the border is empty, one sample further is refused.
        void SurveyNewTerrainData()
        {
            TerrainData made = new TerrainData();
            float[,] all = made.GetHeights(0, 0, made.heightmapWidth, made.heightmapHeight);
            bool flat = true;
            foreach (float height in all)
                flat = flat && height == 0;
            float[,] border = made.GetHeights(made.heightmapWidth, 0, 0, made.heightmapHeight);
            Debug.Log("New terrain data " + made.heightmapWidth + " x " + made.heightmapHeight +
                      (flat ? " of zeros" : " with heights") + ", border read " + border.GetLength(0) + " x " +
                      border.GetLength(1), this);
            try {
                made.GetHeights(made.heightmapWidth, 0, 1, made.heightmapHeight);
                Debug.Log("Surveyor read past the border", this);
            } catch (ArgumentException refused) {
                Debug.Log("Surveyor cannot read past the border (" + refused.GetType().FullName + ": " +
                          refused.Message + ")", this);
            }
        }

        // The areas come from the game's settings: the default "Jump" and the game's own "Gravel".
        void SurveyAreas()
        {
            int jump = NavMesh.GetAreaFromName("Jump");
            int gravel = NavMesh.GetAreaFromName("Gravel");
            Debug.Log("Areas: Jump " + jump + " (cost " + Hundredths(NavMesh.GetAreaCost(jump)) + "), Gravel " + gravel +
                      " (cost " + Hundredths(NavMesh.GetAreaCost(gravel)) + ")", this);
        }

        // Both ends are sampled onto the floor first; a floor that did not load gives an invalid path.
        void SurveyPath()
        {
            GameObject bench = GameObject.Find("Bench");
            GameObject gate = GameObject.Find("Gate");
            if (!bench || !gate) {
                Debug.Log("Surveyor misses the bench or the gate", this);
                return;
            }
            Vector3 from = bench.transform.position;
            Vector3 to = gate.transform.position;
            NavMeshHit hit;
            bool edge = NavMesh.FindClosestEdge(from, out hit, -1);
            Debug.Log("Edge nearest the bench at " + (edge ? Hundredths(hit.distance) : "none"), this);
            Debug.Log("Ray from bench to gate " + (NavMesh.Raycast(from, to, out hit, -1) ? "blocked" : "clear"), this);
            if (NavMesh.SamplePosition(from, out hit, 1.0f, -1))
                from = hit.position;
            if (NavMesh.SamplePosition(to, out hit, 1.0f, -1))
                to = hit.position;
            NavMeshPath path = new NavMeshPath();
            NavMesh.CalculatePath(from, to, -1, path);
            Debug.Log("Path from bench to gate: " + (int)path.status + ", " + path.corners.Length + " corners", this);
        }

        static string Hundredths(Vector3 v)
        {
            return "(" + Hundredths(v.x) + ", " + Hundredths(v.y) + ", " + Hundredths(v.z) + ")";
        }

        // Two decimals by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string Hundredths(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            long fraction = magnitude % 100;
            return sign + (magnitude / 100) + "." + (fraction < 10 ? "0" : "") + fraction;
        }
    }
}
