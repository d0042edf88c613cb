#pragma once

// GLSL built-in uniforms that GL programs may use, each with the engine's built-in parameter that feeds it. The
// GL devices look uniforms found in a program up here.
struct GLSLBuiltinUniform
{
    const char* glslName;
    const char* builtinName;
};

inline constexpr GLSLBuiltinUniform kGLSLBuiltinUniforms[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "orbel_LightColor0"},
    {"_glesLightSource[1].diffuse", "orbel_LightColor1"},
    {"_glesLightSource[2].diffuse", "orbel_LightColor2"},
    {"_glesLightSource[3].diffuse", "orbel_LightColor3"},
    {"_glesLightSource[0].position", "orbel_LightPosition0"},
    {"_glesLightSource[1].position", "orbel_LightPosition1"},
    {"_glesLightSource[2].position", "orbel_LightPosition2"},
    {"_glesLightSource[3].position", "orbel_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "orbel_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "orbel_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "orbel_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "orbel_SpotDirection3"},
    {"_glesLightSource[0].atten", "orbel_LightAtten0"},
    {"_glesLightSource[1].atten", "orbel_LightAtten1"},
    {"_glesLightSource[2].atten", "orbel_LightAtten2"},
    {"_glesLightSource[3].atten", "orbel_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};
inline constexpr int kGLSLBuiltinUniformCount = sizeof(kGLSLBuiltinUniforms) / sizeof(kGLSLBuiltinUniforms[0]);
