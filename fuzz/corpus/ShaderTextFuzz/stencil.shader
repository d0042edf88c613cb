// Stencil and grab passes
Shader "FX/Mask" {
SubShader {
    Stencil { Ref 2 ReadMask 255 WriteMask [_W] Comp Equal Pass Replace Fail Keep ZFail DecrWrap CompBack Never }
    GrabPass { "_GrabTexture" Name "grab" Tags { "LightMode" = "Always" } }
    UsePass "FX/Other/BASE"
    Pass { ZTest [_ZTest] Cull Off ZWrite Off Blend Off }
}
/* nested /* comment */ here */
Dependency "BaseShader" = "FX/Base"
CustomEditor "MaskEditor"
}
