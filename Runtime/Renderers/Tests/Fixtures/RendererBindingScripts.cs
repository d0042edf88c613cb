using OrbelEngine;
using OrbelEngine.Rendering;

namespace RendererTests
{
    // Renderer, projector, flare and GUI texture members driven from a script; each call answers what it read, or
    // the exception it raised.
    public static class RendererBindingCalls
    {
        static string Refusal(System.Action action)
        {
            try { action(); return "accepted"; }
            catch (System.Exception e) { return e.GetType().Name + " " + e.Message; }
        }

        static string Name(Object value) { return value == null ? "null" : value.name; }

        static string Names(Material[] materials)
        {
            if (materials == null)
                return "no array";
            string names = "";
            foreach (Material material in materials)
                names += (names.Length > 0 ? " " : "") + Name(material);
            return names;
        }

        static object Internal(Renderer renderer, string member, params object[] arguments)
        {
            const System.Reflection.BindingFlags flags =
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            System.Type type = typeof(Renderer);
            System.Reflection.MethodInfo method = type.GetMethod(member, flags);
            if (method != null)
                return method.Invoke(renderer, arguments);
            System.Reflection.PropertyInfo property = type.GetProperty(member, flags);
            if (arguments.Length == 0)
                return property.GetValue(renderer, null);
            property.SetValue(renderer, arguments[0], null);
            return null;
        }

        // ---- Materials ----

        public static string SetMaterial(Renderer renderer, Material material)
        {
            renderer.material = material;
            return Names(renderer.sharedMaterials);
        }

        public static string SetSharedMaterial(Renderer renderer, Material material)
        {
            renderer.sharedMaterial = material;
            return Names(renderer.sharedMaterials);
        }

        public static string SharedMaterial(Renderer renderer)
        {
            Material first = null;
            string result = Refusal(() => first = renderer.sharedMaterial);
            return result + " " + Name(first);
        }

        // The array as given; with shared set, through sharedMaterials.
        public static string SetMaterials(Renderer renderer, Material[] materials, bool shared)
        {
            string result = Refusal(() => {
                if (shared)
                    renderer.sharedMaterials = materials;
                else
                    renderer.materials = materials;
            });
            return result + ": " + Names(renderer.sharedMaterials);
        }

        public static Material[] Materials(int count) { return new Material[count]; }

        public static string OwnMaterials(Renderer renderer)
        {
            Material[] own = renderer.materials;
            Material[] again = renderer.materials;
            return Names(own) + "; same again " + (own.Length > 0 && own[0] == again[0]);
        }

        public static string SetSubsetIndex(Renderer renderer, int index, int subset)
        {
            return Refusal(() => Internal(renderer, "SetSubsetIndex", index, subset)) + ", " +
                   renderer.sharedMaterials.Length + " slots, static " + renderer.isPartOfStaticBatch + " " +
                   Internal(renderer, "staticBatchIndex");
        }

        // ---- Property blocks ----

        public static MaterialPropertyBlock Block(string name, float value)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat(name, value);
            return block;
        }

        public static MaterialPropertyBlock Released()
        {
            MaterialPropertyBlock block = Block("_Glow", 7f);
            typeof(MaterialPropertyBlock)
                .GetMethod("DestroyBlock", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .Invoke(block, null);
            return block;
        }

        public static string SetPropertyBlock(Renderer renderer, MaterialPropertyBlock block)
        {
            return Refusal(() => renderer.SetPropertyBlock(block));
        }

        // The renderer's values copied into a block that held "_Old" before: what the block then reads.
        public static string ReadPropertyBlock(Renderer renderer)
        {
            MaterialPropertyBlock block = Block("_Old", 1f);
            string result = Refusal(() => renderer.GetPropertyBlock(block));
            return result + ", empty " + block.isEmpty + ", _Glow " + (int)(block.GetFloat("_Glow") * 100f) + ", _Old " +
                   (int)block.GetFloat("_Old");
        }

        public static string GetPropertyBlock(Renderer renderer, MaterialPropertyBlock dest)
        {
            return Refusal(() => renderer.GetPropertyBlock(dest));
        }

        public static string SetTexture(MaterialPropertyBlock block, Texture texture)
        {
            return Refusal(() => block.SetTexture("_MainTex", texture));
        }

        // What a block reads of names it does not hold, then the texture stored under "_MainTex".
        public static string Absent(MaterialPropertyBlock block)
        {
            Vector4 vector = block.GetVector("_Absent");
            Matrix4x4 matrix = block.GetMatrix("_Absent");
            bool identity = matrix.m00 == 1f && matrix.m11 == 1f && matrix.m22 == 1f && matrix.m33 == 1f &&
                            matrix.m01 == 0f && matrix.m10 == 0f && matrix.m23 == 0f && matrix.m30 == 0f;
            return "float " + (int)block.GetFloat("_Absent") + ", vector " + (int)vector.x + (int)vector.y +
                   (int)vector.z + (int)vector.w + ", identity " + identity + ", texture " +
                   Name(block.GetTexture("_Absent")) + "; _MainTex " + Name(block.GetTexture("_MainTex"));
        }

        // ---- Fields ----

        // castShadows after each mode, then the modes castShadows stores.
        public static string Shadows(Renderer renderer, int mode)
        {
            renderer.shadowCastingMode = (ShadowCastingMode)mode;
            string read = renderer.shadowCastingMode + " casts " + renderer.castShadows;
            renderer.receiveShadows = false;
            return read + ", receives " + renderer.receiveShadows;
        }

        public static void CastShadows(Renderer renderer, bool cast) { renderer.castShadows = cast; }

        // The indices are read back natively (their getters belong to the lightmap settings' calls).
        public static string Lightmaps(Renderer renderer, int baked, int realtime)
        {
            renderer.lightmapIndex = baked;
            renderer.realtimeLightmapIndex = realtime;
            Vector4 offset = new Vector4 { x = 2f, y = 3f, z = 0.25f, w = 0.5f };
            renderer.lightmapScaleOffset = offset;
            renderer.realtimeLightmapScaleOffset = new Vector4 { x = 4f, y = 5f, z = 0f, w = 0f };
            Vector4 read = renderer.lightmapScaleOffset, realtimeRead = renderer.realtimeLightmapScaleOffset;
            return (int)read.x + " " +
                   (int)read.y + " " + (int)(read.z * 100f) + " " + (int)(read.w * 100f) + "; " + (int)realtimeRead.x +
                   " " + (int)realtimeRead.y;
        }

        public static string Bounds(Renderer renderer)
        {
            Bounds bounds = renderer.bounds;
            return bounds.center + " " + bounds.extents;
        }

        public static string Sorting(Renderer renderer, int order, int layerID)
        {
            renderer.sortingOrder = order;
            renderer.sortingLayerID = layerID;
            return renderer.sortingOrder + " " + renderer.sortingLayerID + " " + renderer.sortingLayerName;
        }

        public static string Probes(Renderer renderer, Transform anchor, int usage)
        {
            renderer.useLightProbes = true;
            renderer.probeAnchor = anchor;
            renderer.reflectionProbeUsage = (ReflectionProbeUsage)usage;
            Internal(renderer, "staticBatchRootTransform", anchor);
            return renderer.useLightProbes + " " + Name(renderer.probeAnchor) + " " + (int)renderer.reflectionProbeUsage +
                   " " + Name((Transform)Internal(renderer, "staticBatchRootTransform"));
        }

        public static string Switches(Renderer renderer)
        {
            renderer.enabled = false;
            string off = renderer.enabled.ToString();
            renderer.enabled = true;
            return off + " " + renderer.enabled;
        }

        // The translation column of each matrix.
        public static string Matrices(Renderer renderer)
        {
            Matrix4x4 toWorld = renderer.localToWorldMatrix, toLocal = renderer.worldToLocalMatrix;
            return (int)toWorld.m03 + " " + (int)toWorld.m13 + " " + (int)toWorld.m23 + "; " + (int)toLocal.m03 + " " +
                   (int)toLocal.m13 + " " + (int)toLocal.m23;
        }

        public static string Streams(MeshRenderer renderer, Mesh mesh)
        {
            renderer.additionalVertexStreams = mesh;
            return Name(renderer.additionalVertexStreams);
        }

        // One member of a renderer whose native object is gone.
        public static string OnDestroyed(Renderer renderer)
        {
            return Refusal(() => { bool e = renderer.enabled; }) + "; " + Refusal(() => renderer.sortingOrder = 1) + "; " +
                   Refusal(() => renderer.SetPropertyBlock(null));
        }

        // ---- Projector, lens flare, GUI texture ----

        // Sets the member to the value and reads all planes back (hundredths).
        public static string Projector(Projector projector, string member, float value)
        {
            switch (member) {
            case "near": projector.nearClipPlane = value; break;
            case "far": projector.farClipPlane = value; break;
            case "fov": projector.fieldOfView = value; break;
            case "aspect": projector.aspectRatio = value; break;
            case "size": projector.orthographicSize = value; break;
            case "orthographic": projector.orthographic = value != 0f; break;
            case "ignore": projector.ignoreLayers = (int)value; break;
            }
            return (int)System.Math.Round(projector.nearClipPlane * 100f) + " " +
                   (int)System.Math.Round(projector.farClipPlane * 100f) + " " +
                   (int)System.Math.Round(projector.fieldOfView * 100f) + " " +
                   (int)System.Math.Round(projector.aspectRatio * 100f) + " " +
                   (int)System.Math.Round(projector.orthographicSize * 100f) + " " + projector.orthographic + " " +
                   projector.ignoreLayers;
        }

        public static string ProjectorMaterial(Projector projector, Material material)
        {
            projector.material = material;
            return Name(projector.material);
        }

        public static string Flare(LensFlare lensFlare, Flare flare)
        {
            lensFlare.flare = flare;
            lensFlare.brightness = 2.5f;
            lensFlare.fadeSpeed = 7f;
            lensFlare.color = new Color(0.5f, 0.25f, 1f, 1f);
            Color color = lensFlare.color;
            return Name(lensFlare.flare) + " " + (int)(lensFlare.brightness * 10f) + " " + (int)lensFlare.fadeSpeed + " " +
                   (int)(color.r * 100f) + " " + (int)(color.g * 100f) + " " + (int)(color.b * 100f);
        }

        // Sets the border, changes the offset read back, and reads the border again.
        public static string Border(GUITexture element, int left, int right, int top, int bottom)
        {
            element.border = new RectOffset(left, right, top, bottom);
            RectOffset read = element.border;
            string first = read.left + " " + read.right + " " + read.top + " " + read.bottom;
            read.left = 99;
            RectOffset again = element.border;
            return first + "; again " + again.left + ", new each time " + !object.ReferenceEquals(read, again);
        }

        public static string ReleasedBorder(GUITexture element)
        {
            RectOffset offset = new RectOffset(1, 1, 1, 1);
            typeof(RectOffset)
                .GetMethod("Cleanup", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .Invoke(offset, null);
            return Refusal(() => element.border = offset) + "; " + Refusal(() => element.border = null);
        }

        public static string GUITextureValues(GUITexture element, Texture texture)
        {
            element.color = new Color(0.25f, 0.5f, 0.75f, 1f);
            element.pixelInset = new Rect { x = -8f, y = -4f, width = 16f, height = 8f };
            element.texture = texture;
            Color color = element.color;
            Rect inset = element.pixelInset;
            return (int)(color.r * 100f) + " " + (int)(color.b * 100f) + "; " + (int)inset.x + " " + (int)inset.y + " " +
                   (int)inset.width + " " + (int)inset.height + "; " + Name(element.texture);
        }

        public static string OnDestroyedComponents(Projector projector, LensFlare lensFlare, GUITexture element)
        {
            return Refusal(() => projector.nearClipPlane = 1f) + "; " + Refusal(() => lensFlare.brightness = 1f) + "; " +
                   Refusal(() => element.border = new RectOffset());
        }

        public static bool HitTest(GUIElement element, float x, float y)
        {
            return element.HitTest(new Vector3(x, y, 0f));
        }

        static string F(float value) { return value.ToString("0.00"); }
        static void Read(object value) {}

        // What a script reads of a sprite, or the exception each member raised.
        public static string DescribeSprite(Sprite sprite)
        {
            string text = "packed " + sprite.packed;
            text += " | mode " + Refusal(() => Read(sprite.packingMode));
            text += " | rotation " + Refusal(() => Read(sprite.packingRotation));
            text += " | rect " + Refusal(() => Read(sprite.textureRect));
            text += " | offset " + Refusal(() => Read(sprite.textureRectOffset));
            Vector4 border = sprite.border;
            Vector2 min = OrbelEngine.Sprites.DataUtility.GetMinSize(sprite);
            text += " | border " + F(border.x) + " " + F(border.y) + " " + F(border.z) + " " + F(border.w);
            return text + " | min " + F(min.x) + " " + F(min.y);
        }

        public static string CreateSprite(Texture2D texture, float width)
        {
            Sprite made = null;
            Rect rect = new Rect(0, 0, width, 32);
            Vector2 pivot = new Vector2();
            string answer = Refusal(() => made = Sprite.Create(texture, rect, pivot));
            return answer + (made == null ? " null" : " " + F(made.rect.width));
        }

        static Vector2 P(float x, float y)
        {
            Vector2 point;
            point.x = x;
            point.y = y;
            return point;
        }

        // Overrides the sprite's mesh with one of a few shapes (0 a triangle, 1 an index past the vertices, 2 four
        // indices, 3 null vertices, 4 null triangles, 5 one vertex too many, 6 a vertex outside the rectangle, 7 a NaN one),
        // then reads the mesh back with its texture coordinates.
        public static string OverrideSprite(Sprite sprite, int shape)
        {
            Vector2[] points = { P(0, 0), P(16, 0), P(0, 16) };
            ushort[] indices = { 0, 1, 2 };
            if (shape == 1)
                indices = new ushort[] { 0, 1, 3 };
            else if (shape == 2)
                indices = new ushort[] { 0, 1, 2, 0 };
            else if (shape == 3)
                points = null;
            else if (shape == 4)
                indices = null;
            else if (shape == 5)
                points = new Vector2[65536];
            else if (shape == 6)
                points[2] = P(0, 17);
            else if (shape == 7)
                points[1] = P(float.NaN, 0);
            string text = Refusal(() => sprite.OverrideGeometry(points, indices));
            text += " | " + sprite.vertices.Length + " vertices, " + sprite.triangles.Length + " indices | uv";
            foreach (Vector2 uv in sprite.uv)
                text += " " + F(uv.x) + " " + F(uv.y);
            return text;
        }

        public static string DeadSprite(Sprite sprite)
        {
            return Refusal(() => Read(sprite.packed)) + " | " +
                   Refusal(() => OrbelEngine.Sprites.DataUtility.GetPadding(sprite)) + " | " +
                   Refusal(() => Read(sprite.uv)) + " | " +
                   Refusal(() => sprite.OverrideGeometry(new Vector2[0], new ushort[0]));
        }
    }
}
