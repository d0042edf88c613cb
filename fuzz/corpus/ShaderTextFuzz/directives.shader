Shader "S" {
#line 40
#warning check this
SubShader { Pass { } }
}
