using System.Runtime.CompilerServices;

namespace OrbelEngine {
public enum SpritePackingMode
{
    Tight = 0,
    Rectangle = 1
}

public enum SpritePackingRotation
{
    None = 0,
    FlipHorizontal = 1,
    FlipVertical = 2,
    Rotate180 = 3,
    Any = 15
}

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

    // The rectangle the sprite covers in its (possibly packed) texture; raises for a tight-packed sprite.
    public Rect textureRect
    {
        get {
            Rect value;
            INTERNAL_get_textureRect(out value);
            return value;
        }
    }

    public Vector2 textureRectOffset
    {
        get {
            Vector2 value;
            Internal_GetTextureRectOffset(out value);
            return value;
        }
    }

    public Vector2 pivot
    {
        get {
            Vector2 value;
            Internal_GetPivot(out value);
            return value;
        }
    }

    // Left, bottom, right, top in pixels.
    public Vector4 border
    {
        get {
            Vector4 value;
            INTERNAL_get_border(out value);
            return value;
        }
    }

    public extern bool packed
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    // Both raise for a sprite that is not packed.
    public extern SpritePackingMode packingMode
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    public extern SpritePackingRotation packingRotation
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    public extern Texture2D associatedAlphaSplitTexture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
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

    // Each vertex's texture coordinate in the sprite's current texture.
    public extern Vector2[] uv
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    // Replaces the mesh of a tight sprite: vertices in pixels of its rectangle, three indices per triangle.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);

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
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_textureRect(out Rect value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void Internal_GetTextureRectOffset(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void Internal_GetPivot(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_border(out Vector4 value);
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

namespace OrbelEngine.Sprites {
// What UI drawing reads of a sprite: texture-coordinate rectangles, padding and the least size its border allows.
public sealed class DataUtility
{
    public static Vector4 GetInnerUV(Sprite sprite)
    {
        Vector4 value;
        INTERNAL_CALL_GetInnerUV(sprite, out value);
        return value;
    }

    public static Vector4 GetOuterUV(Sprite sprite)
    {
        Vector4 value;
        INTERNAL_CALL_GetOuterUV(sprite, out value);
        return value;
    }

    public static Vector4 GetPadding(Sprite sprite)
    {
        Vector4 value;
        INTERNAL_CALL_GetPadding(sprite, out value);
        return value;
    }

    public static Vector2 GetMinSize(Sprite sprite)
    {
        Vector2 value;
        Internal_GetMinSize(sprite, out value);
        return value;
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void INTERNAL_CALL_GetInnerUV(Sprite sprite, out Vector4 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void INTERNAL_CALL_GetOuterUV(Sprite sprite, out Vector4 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void INTERNAL_CALL_GetPadding(Sprite sprite, out Vector4 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void Internal_GetMinSize(Sprite sprite, out Vector2 value);
}
}
