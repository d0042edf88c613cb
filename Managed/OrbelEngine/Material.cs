using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }
    public enum FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 }
    public enum RenderTextureReadWrite { Default = 0, Linear = 1, sRGB = 2 }
    public enum CubemapFace { Unknown = -1, PositiveX = 0, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ }

    public partial class Shader
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);
        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PropertyToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloat(int nameID, float value);
        public static void SetGlobalFloat(string propertyName, float value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalColor(int nameID, Color color) { INTERNAL_CALL_SetGlobalColor(nameID, ref color); }
        public static void SetGlobalColor(string propertyName, Color color) { SetGlobalColor(PropertyToID(propertyName), color); }
        public static void SetGlobalVector(string propertyName, Vector4 vec) { SetGlobalColor(propertyName, new Color(vec.x, vec.y, vec.z, vec.w)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalColor(int nameID, ref Color color);
        public extern int maximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int globalMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int disableBatching { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Shader FindBuiltin(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexture(int nameID, Texture tex);
        public static void SetGlobalTexture(string propertyName, Texture tex) { SetGlobalTexture(PropertyToID(propertyName), tex); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 mat) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref mat); }
        public static void SetGlobalMatrix(string propertyName, Matrix4x4 mat) { SetGlobalMatrix(PropertyToID(propertyName), mat); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(int nameID, ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexGenMode(string propertyName, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTextureMatrixName(string propertyName, string matrixName);
    }

    public partial class Material
    {
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }
        public void SetColor(string propertyName, Color color) { SetColor(Shader.PropertyToID(propertyName), color); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void SetColor(int nameID, Color color) { INTERNAL_CALL_SetColor(this, nameID, ref color); }
        public Color GetColor(string propertyName) { return GetColor(Shader.PropertyToID(propertyName)); }
        public Color GetColor(int nameID) { Color value; INTERNAL_CALL_GetColor(this, nameID, out value); return value; }
        public void SetVector(string propertyName, Vector4 vector) { SetColor(propertyName, new Color(vector.x, vector.y, vector.z, vector.w)); }
        public void SetFloat(string propertyName, float value) { SetFloat(Shader.PropertyToID(propertyName), value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int nameID, float value);
        public float GetFloat(string propertyName) { return GetFloat(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int nameID);
        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(int nameID);
        public extern int passCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPass(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyPropertiesFromMaterial(Material mat);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string keyword);

        public Material(string contents) { Internal_CreateWithString(this, contents); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithString(Material self, string contents);

        public void SetMatrix(int nameID, Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(this, nameID, ref matrix); }
        public void SetMatrix(string propertyName, Matrix4x4 matrix) { SetMatrix(Shader.PropertyToID(propertyName), matrix); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetMatrix(this, nameID, out value); return value; }
        public Matrix4x4 GetMatrix(string propertyName) { return GetMatrix(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(Material self, int nameID, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(Material self, int nameID, out Matrix4x4 matrix);

        public Texture mainTexture { get { return GetTexture("_MainTex"); } set { SetTexture("_MainTex", value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int nameID, Texture texture);
        public void SetTexture(string propertyName, Texture texture) { SetTexture(Shader.PropertyToID(propertyName), texture); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(int nameID);
        public Texture GetTexture(string propertyName) { return GetTexture(Shader.PropertyToID(propertyName)); }
        public Vector2 GetTextureOffset(string propertyName) { Vector4 st; Internal_GetTextureScaleAndOffset(this, propertyName, out st); Vector2 offset; offset.x = st.z; offset.y = st.w; return offset; }
        public Vector2 GetTextureScale(string propertyName) { Vector4 st; Internal_GetTextureScaleAndOffset(this, propertyName, out st); Vector2 scale; scale.x = st.x; scale.y = st.y; return scale; }
        public void SetTextureOffset(string propertyName, Vector2 offset) { INTERNAL_CALL_SetTextureOffset(this, propertyName, ref offset); }
        public void SetTextureScale(string propertyName, Vector2 scale) { INTERNAL_CALL_SetTextureScale(this, propertyName, ref scale); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTextureScaleAndOffset(Material self, string propertyName, out Vector4 output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureOffset(Material self, string propertyName, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureScale(Material self, string propertyName, ref Vector2 scale);

        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverrideTag(string tag, string val);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Lerp(Material start, Material end, float t);
        public extern string[] shaderKeywords { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int globalIlluminationFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithMaterial(Material self, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(Material self, int nameID, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetColor(Material self, int nameID, out Color color);
    }
}
