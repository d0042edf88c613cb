Shader "Legacy/Fixed" {
Properties { _MainTex ("Base", 2D) = "white" { TexGen SphereMap } _Shine ("Shine", Float) = 0.7 }
Category {
    Lighting On SeparateSpecular Off
    Material { Diffuse (1,1,1,1) Ambient [_Color] Shininess [_Shine] }
    Fog { Mode Linear Color (0.5, 0.5, 0.5, 1) Range 10, 100 Density 0.2 }
    BindChannels { Bind "Vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 }
    SubShader {
        Pass {
            ColorMaterial AmbientAndDiffuse
            SetTexture [_MainTex] { constantColor (1,1,1,1) combine texture * primary double, texture alpha * constant }
            SetTexture [_MainTex] { combine previous lerp(texture) constant Matrix [orbel_LightmapMatrix] }
        }
    }
}
Fallback Off
}
