#pragma once

// Small programs of the kind the device meets in game data: one text, the stages in "#ifdef" blocks.
namespace GlslTestPrograms {
inline constexpr char kUnlitColor[] = "#version 330\n"
                                      "uniform vec4 _Color;\n"
                                      "#ifdef VERTEX\n"
                                      "in vec4 in_POSITION0;\n"
                                      "void main() { gl_Position = in_POSITION0; }\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() { SV_Target0 = _Color; }\n"
                                      "#endif\n";

inline constexpr char kTextured[] = "#version 330\n"
                                    "#ifdef VERTEX\n"
                                    "in vec4 in_POSITION0;\n"
                                    "in vec2 in_TEXCOORD0;\n"
                                    "out vec2 vs_TEXCOORD0;\n"
                                    "void main() { vs_TEXCOORD0 = in_TEXCOORD0; gl_Position = in_POSITION0; }\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "in vec2 vs_TEXCOORD0;\n"
                                    "out vec4 SV_Target0;\n"
                                    "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0); }\n"
                                    "#endif\n";

inline constexpr char kUniformBlock[] = "#version 330\n"
                                        "layout(std140) uniform PerMaterial { vec4 _Tint; vec4 vals[3]; };\n"
                                        "#ifdef VERTEX\n"
                                        "in vec4 in_POSITION0;\n"
                                        "in vec4 in_COLOR0;\n"
                                        "out vec4 vs_COLOR0;\n"
                                        "void main() { vs_COLOR0 = in_COLOR0 * vals[1]; gl_Position = in_POSITION0; }\n"
                                        "#endif\n"
                                        "#ifdef FRAGMENT\n"
                                        "in vec4 vs_COLOR0;\n"
                                        "out vec4 SV_Target0;\n"
                                        "void main() { SV_Target0 = vs_COLOR0 * _Tint + vals[2]; }\n"
                                        "#endif\n";

inline constexpr char kShadowSampler[] =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 vs_SHADOWCOORD;\n"
    "void main() { vs_SHADOWCOORD = in_POSITION0; gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform sampler2DShadow hlslcc_zcmp_ShadowMap;\n"
    "in vec4 vs_SHADOWCOORD;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    float lit = texture(hlslcc_zcmp_ShadowMap, vs_SHADOWCOORD.xyz);\n"
    "    SV_Target0 = texture(_MainTex, vs_SHADOWCOORD.xy) * lit;\n"
    "}\n"
    "#endif\n";

// Reads the last texture coordinate set (location 10).
inline constexpr char kEighthTexCoord[] = "#version 330\n"
                                          "#ifdef VERTEX\n"
                                          "in vec4 in_POSITION0;\n"
                                          "in vec4 in_TEXCOORD7;\n"
                                          "out vec4 vs_TEXCOORD7;\n"
                                          "void main() { vs_TEXCOORD7 = in_TEXCOORD7; gl_Position = in_POSITION0; }\n"
                                          "#endif\n"
                                          "#ifdef FRAGMENT\n"
                                          "in vec4 vs_TEXCOORD7;\n"
                                          "out vec4 SV_Target0;\n"
                                          "void main() { SV_Target0 = vs_TEXCOORD7; }\n"
                                          "#endif\n";

inline constexpr char kWithGeometry[] = "#version 330\n"
                                        "#ifdef VERTEX\n"
                                        "in vec4 in_POSITION0;\n"
                                        "void main() { gl_Position = in_POSITION0; }\n"
                                        "#endif\n"
                                        "#ifdef GEOMETRY\n"
                                        "layout(triangles) in;\n"
                                        "layout(triangle_strip, max_vertices = 3) out;\n"
                                        "void main() {\n"
                                        "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; "
                                        "EmitVertex(); }\n"
                                        "    EndPrimitive();\n"
                                        "}\n"
                                        "#endif\n"
                                        "#ifdef FRAGMENT\n"
                                        "out vec4 SV_Target0;\n"
                                        "void main() { SV_Target0 = vec4(1.0); }\n"
                                        "#endif\n";
} // namespace GlslTestPrograms
