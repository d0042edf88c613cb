using OrbelEngine;

namespace Sample {
// Reports what its camera draws of the courtyard's LOD group on "Block 2": how many levels it has, its size and
// whether the finest level's renderer was drawn. A batch run renders no on-screen camera, so there the lookout
// renders its camera itself once, in its third frame (what the other scripts measure of a batch run's first two
// frames has nothing drawn); the report follows a frame later, when the culling's visibility is in.
public class Lookout : MonoBehaviour
{
    LODGroup group;
    Renderer finest;
    int frame;

    void Start()
    {
        GameObject block = GameObject.Find("Block 2");
        group = block ? block.GetComponent<LODGroup>() : null;
        if (!group) {
            Debug.Log("Lookout finds no LOD group on Block 2", this);
            enabled = false;
            return;
        }
        LOD[] lods = group.GetLODs();
        finest = lods.Length > 0 && lods[0].renderers.Length > 0 ? lods[0].renderers[0] : null;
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
        Debug.Log("Lookout: Block 2 LOD group of " + group.lodCount + " levels, size " +
                      Figures.Hundredths(group.size) + ", LOD 0 drawn " + (finest ? finest.isVisible : false),
                  this);
        enabled = false;
    }
}
}
