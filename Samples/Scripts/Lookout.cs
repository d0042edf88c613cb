using OrbelEngine;

namespace Sample {
// Reports what its camera draws of the courtyard's LOD group on "Block 2": how many levels it has, its size and
// whether the finest level's renderer was drawn; and what a culling group on the camera heard of three spheres (Block
// 1, the tent and a point behind the camera) in bands of 12 and 20 units from the camera. A batch run renders no
// on-screen camera, so there the lookout renders its camera itself once, in its third frame (what the other scripts
// measure of a batch run's first two frames has nothing drawn); the report follows a frame later, when the culling's
// visibility is in.
public class Lookout : MonoBehaviour
{
    LODGroup group;
    Renderer finest;
    CullingGroup spheres;
    readonly bool[] visible = new bool[3];
    readonly int[] bands = new int[3];
    int frame;

    void Start()
    {
        WatchSpheres();
        GameObject block = GameObject.Find("Block 2");
        group = block ? block.GetComponent<LODGroup>() : null;
        if (!group) {
            Debug.Log("Lookout finds no LOD group on Block 2", this);
            return;
        }
        LOD[] lods = group.GetLODs();
        finest = lods.Length > 0 && lods[0].renderers.Length > 0 ? lods[0].renderers[0] : null;
    }

    void WatchSpheres()
    {
        spheres = new CullingGroup();
        spheres.targetCamera = GetComponent<Camera>();
        spheres.SetBoundingSpheres(new BoundingSphere[] {
            new BoundingSphere(new Vector3(-2f, 0.5f, 0f), 0.9f), new BoundingSphere(new Vector3(6f, 1f, 6f), 1.5f),
            new BoundingSphere(new Vector3(0f, 1f, -20f), 1f) });
        spheres.SetBoundingDistances(new float[] { 12f, 20f });
        spheres.SetDistanceReferencePoint(transform);
        spheres.onStateChanged = Heard;
    }

    void Heard(CullingGroupEvent sphere)
    {
        visible[sphere.index] = sphere.isVisible;
        bands[sphere.index] = sphere.currentDistance;
    }

    void Update()
    {
        ++frame;
        if (frame < 3)
            return;
        if (frame == 3) {
            Camera own = GetComponent<Camera>();
            if (Application.isBatchmode && own)
                own.Render();
            return;
        }
        if (group)
            Debug.Log("Lookout: Block 2 LOD group of " + group.lodCount + " levels, size " +
                          Figures.Hundredths(group.size) + ", LOD 0 drawn " + (finest ? finest.isVisible : false),
                      this);
        Debug.Log("Lookout: spheres visible " + visible[0] + " " + visible[1] + " " + visible[2] + ", bands " +
                      bands[0] + " " + bands[1] + " " + bands[2],
                  this);
        enabled = false;
    }

    void OnDestroy()
    {
        if (spheres != null)
            spheres.Dispose();
    }
}
}
