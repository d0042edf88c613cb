using OrbelEngine;

namespace Sample
{
    // The sample's ramp: an L-shaped polygon collider, made of convex pieces, with an edge strip running down from
    // its step. Reports how many library shapes each became.
    public class Ramp : MonoBehaviour
    {
        void Start()
        {
            PolygonCollider2D polygon = GetComponent<PolygonCollider2D>();
            EdgeCollider2D edge = GetComponent<EdgeCollider2D>();
            if (polygon == null || edge == null)
                return;
            Debug.Log("Ramp polygon " + polygon.shapeCount + " shapes, error state " + polygon.errorState + "; edge " +
                      edge.edgeCount + " segments in " + edge.shapeCount + " shapes", this);
        }
    }
}
