Shader "Unlit/Texture" {
Properties {
    [NoScaleOffset] _MainTex ("Base (RGB)", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    _Cutoff ("Cutoff", Range(0, 1)) = 0.5
    [Toggle] _Flag ("Flag", Int) = 1
}
SubShader {
    Tags { "Queue" = "AlphaTest" "RenderType" = "TransparentCutout" }
    LOD 100
    Pass {
        Name "BASE"
        ZWrite On ZTest LEqual Cull Back
        AlphaTest Greater [_Cutoff]
        Blend SrcAlpha OneMinusSrcAlpha, One Zero
        BlendOp Add
        ColorMask RGB
        Offset -1, -1
        Program "vp" {
            SubProgram "opengl" {
                Keywords { "FOG_LINEAR" }
                Bind "vertex" vertex
                Bind "texcoord" texcoord0
                Matrix 0 [glstate_matrix_mvp]
                Vector 4 [_MainTex_ST]
                "void main() {}"
            }
        }
        Program "fp" {
            SubProgram "opengl" {
                Float 0 [_Cutoff]
                SetTexture 0 [_MainTex] 2D 0
                "void main() {}"
            }
        }
    }
}
Fallback "Diffuse"
}
