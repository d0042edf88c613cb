using System;
using OrbelEngine;

namespace Sample {
// Reads the painted sign's sprite through its renderer: its size in pixels, its scale, its mesh and its bounds.
public class Sign : MonoBehaviour
{
    void Start()
    {
        SpriteRenderer renderer = GetComponent<SpriteRenderer>();
        Sprite sprite = renderer ? renderer.sprite : null;
        if (!sprite) {
            Debug.Log("Sign has no sprite", this);
            return;
        }
        Rect rect = sprite.rect;
        Vector3 size = sprite.bounds.extents;
        Debug.Log("Sign sprite " + (int)rect.width + " x " + (int)rect.height + " px at " + (int)sprite.pixelsPerUnit +
                      " px/unit: " + sprite.vertices.Length + " vertices, " + sprite.triangles.Length / 3 +
                      " triangles, bounds " + Figures.Hundredths(2 * size.x) + " x " + Figures.Hundredths(2 * size.y),
                  this);
        // The same pixels traced into a mesh that follows them.
        Vector2 centre;
        centre.x = 0.5f;
        centre.y = 0.5f;
        Sprite traced;
        try {
            traced = Sprite.Create(sprite.texture, rect, centre, 100, 1, SpriteMeshType.Tight);
        } catch (ArgumentException refused) {
            // A picture refused on load is empty: the rectangle no longer fits it.
            Debug.Log("Sign could not trace its texture: " + refused.Message, this);
            return;
        }
        if (!traced) {
            Debug.Log("Sign could not trace its texture", this);
            return;
        }
        renderer.sprite = traced;
        Debug.Log("Sign traced a tight mesh: " + traced.vertices.Length + " vertices, " + traced.triangles.Length / 3 +
                      " triangles",
                  this);
        // The traced mesh's texture coordinates, its packing and the least size its border allows.
        Vector2 least = OrbelEngine.Sprites.DataUtility.GetMinSize(traced);
        Debug.Log("Sign uv " + traced.uv.Length + ", packed " + traced.packed + ", min size (" +
                      Figures.Hundredths(least.x) + ", " + Figures.Hundredths(least.y) + ")",
                  this);
        // The stored sprite keeps the mesh it was cut with: a script may not replace it (refused and reported).
        Vector2 corner = new Vector2();
        Vector2 right = new Vector2();
        right.x = 64;
        Vector2 top = new Vector2();
        top.y = 32;
        sprite.OverrideGeometry(new Vector2[] { corner, right, top }, new ushort[] { 0, 1, 2 });
        Debug.Log("Sign kept its stored mesh: " + sprite.vertices.Length + " vertices", this);
    }
}
}
