#include "Runtime/GfxDevice/GLES/GlslReflectionGLES.h"

#include "Runtime/GfxDevice/GLES/GLApi.h"

void ReflectGlslProgramParams(GLApi& api, GLuint program, GpuProgramParamLayout& layout,
                              ShaderPropertyNameSet* names)
{
    (void)api;
    (void)program;
    (void)layout;
    (void)names;
}
