using System.Runtime.CompilerServices;

namespace OrbelEngine {
public enum SpriteMeshType
{
    FullRect = 0,
    Tight = 1
}

// A rectangle of a texture as a small mesh in world units.
public sealed class Sprite : Object
{
    public Bounds bounds
    {
        get {
            Bounds value;
            INTERNAL_get_bounds(out value);
            return value;
        }
    }

    public Rect rect
    {
        get {
            Rect value;
            INTERNAL_get_rect(out value);
            return value;
        }
    }

    public extern float pixelsPerUnit
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    public extern Texture2D texture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    // The mesh's corners (x and y of each position) and its triangles.
    public extern Vector2[] vertices
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    public extern ushort[] triangles
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    // A sprite over a rectangle of the texture; pivot is normalised to the rectangle. Null for a dead texture.
    public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude,
                                SpriteMeshType meshType, Vector4 border)
    {
        return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
    }

    public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude,
                                SpriteMeshType meshType)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4());
    }

    public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100.0f,
                                uint extrude = 0)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight);
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit,
                                              uint extrude, SpriteMeshType meshType, ref Vector4 border);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_bounds(out Bounds value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_rect(out Rect value);
}

// Draws a sprite tinted and mirrored.
public sealed class SpriteRenderer : Renderer
{
    public Sprite sprite
    {
        get {
            return GetSprite_INTERNAL();
        }
        set {
            SetSprite_INTERNAL(value);
        }
    }

    public Color color
    {
        get {
            Color value;
            INTERNAL_get_color(out value);
            return value;
        }
        set {
            INTERNAL_set_color(ref value);
        }
    }

    public extern bool flipX
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    public extern bool flipY
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    extern Sprite GetSprite_INTERNAL();
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SetSprite_INTERNAL(Sprite sprite);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_color(out Color value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_set_color(ref Color value);
}
}
