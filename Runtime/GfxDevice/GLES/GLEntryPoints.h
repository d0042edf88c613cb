#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"

#include <cstddef>

// The GL entry points of the core and ES device: one typed slot per operation, resolved by name at run time. A
// fallback name (an extension or vendor variant) fills the same slot as the core name, so callers never know
// which one they got. A null slot means the operation is unavailable on this context.

// Signatures of the slots whose names exist only in the ES extension headers.
typedef void(KHRONOS_APIENTRY* GLFramebufferTexture2DMultisampleProc)(GLenum target, GLenum attachment,
                                                                      GLenum textarget, GLuint texture, GLint level,
                                                                      GLsizei samples);
typedef void(KHRONOS_APIENTRY* GLResolveMultisampleFramebufferProc)();
typedef void*(KHRONOS_APIENTRY* GLMapBufferOESProc)(GLenum target, GLenum access);

// Which levels cannot do without a slot: a required slot that stays empty fails initialisation.
enum GLEntryRequirement
{
    kGLOptional,
    kGLRequiredAlways,
    kGLRequiredAboveES2,
};

// X(slot name, signature, requirement), one per slot.
#define ORBEL_GL_ENTRY_POINTS(X)                                                                                       \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC, kGLRequiredAlways)                                                      \
    X(glAttachShader, PFNGLATTACHSHADERPROC, kGLRequiredAlways)                                                        \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, kGLRequiredAlways)                                            \
    X(glBindBuffer, PFNGLBINDBUFFERPROC, kGLRequiredAlways)                                                            \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, kGLRequiredAlways)                                                  \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, kGLRequiredAlways)                                                \
    X(glBindTexture, PFNGLBINDTEXTUREPROC, kGLRequiredAlways)                                                          \
    X(glBlendEquation, PFNGLBLENDEQUATIONPROC, kGLRequiredAlways)                                                      \
    X(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, kGLRequiredAlways)                                      \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, kGLRequiredAlways)                                              \
    X(glBufferData, PFNGLBUFFERDATAPROC, kGLRequiredAlways)                                                            \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC, kGLRequiredAlways)                                                      \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, kGLRequiredAlways)                                    \
    X(glClear, PFNGLCLEARPROC, kGLRequiredAlways)                                                                      \
    X(glClearColor, PFNGLCLEARCOLORPROC, kGLRequiredAlways)                                                            \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC, kGLOptional)                                                                \
    X(glClearStencil, PFNGLCLEARSTENCILPROC, kGLRequiredAlways)                                                        \
    X(glColorMask, PFNGLCOLORMASKPROC, kGLRequiredAlways)                                                              \
    X(glCompileShader, PFNGLCOMPILESHADERPROC, kGLRequiredAlways)                                                      \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, kGLRequiredAlways)                                        \
    X(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, kGLRequiredAlways)                                  \
    X(glCopyTexImage2D, PFNGLCOPYTEXIMAGE2DPROC, kGLRequiredAlways)                                                    \
    X(glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC, kGLRequiredAlways)                                              \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC, kGLRequiredAlways)                                                      \
    X(glCreateShader, PFNGLCREATESHADERPROC, kGLRequiredAlways)                                                        \
    X(glCullFace, PFNGLCULLFACEPROC, kGLRequiredAlways)                                                                \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC, kGLRequiredAlways)                                                      \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, kGLRequiredAlways)                                            \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC, kGLRequiredAlways)                                                      \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, kGLRequiredAlways)                                          \
    X(glDeleteShader, PFNGLDELETESHADERPROC, kGLRequiredAlways)                                                        \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC, kGLRequiredAlways)                                                    \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC, kGLRequiredAlways)                                                              \
    X(glDepthMask, PFNGLDEPTHMASKPROC, kGLRequiredAlways)                                                              \
    X(glDisable, PFNGLDISABLEPROC, kGLRequiredAlways)                                                                  \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, kGLRequiredAlways)                                \
    X(glDrawArrays, PFNGLDRAWARRAYSPROC, kGLRequiredAlways)                                                            \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC, kGLRequiredAlways)                                                        \
    X(glIsEnabled, PFNGLISENABLEDPROC, kGLRequiredAlways)                                                              \
    X(glEnable, PFNGLENABLEPROC, kGLRequiredAlways)                                                                    \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, kGLRequiredAlways)                                  \
    X(glFinish, PFNGLFINISHPROC, kGLRequiredAlways)                                                                    \
    X(glFlush, PFNGLFLUSHPROC, kGLRequiredAlways)                                                                      \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, kGLRequiredAlways)                                  \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, kGLRequiredAlways)                                        \
    X(glFrontFace, PFNGLFRONTFACEPROC, kGLRequiredAlways)                                                              \
    X(glGenBuffers, PFNGLGENBUFFERSPROC, kGLRequiredAlways)                                                            \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, kGLRequiredAlways)                                                    \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, kGLRequiredAlways)                                                  \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, kGLRequiredAlways)                                                \
    X(glGenTextures, PFNGLGENTEXTURESPROC, kGLRequiredAlways)                                                          \
    X(glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC, kGLRequiredAlways)                                                  \
    X(glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC, kGLRequiredAlways)                                                \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC, kGLRequiredAlways)                                              \
    X(glGetError, PFNGLGETERRORPROC, kGLRequiredAlways)                                                                \
    X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, kGLRequiredAlways)          \
    X(glGetIntegerv, PFNGLGETINTEGERVPROC, kGLRequiredAlways)                                                          \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC, kGLRequiredAlways)                                                        \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, kGLRequiredAlways)                                              \
    X(glValidateProgram, PFNGLVALIDATEPROGRAMPROC, kGLRequiredAlways)                                                  \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC, kGLRequiredAlways)                                                          \
    X(glGetShaderSource, PFNGLGETSHADERSOURCEPROC, kGLRequiredAlways)                                                  \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, kGLRequiredAlways)                                                \
    X(glGetShaderPrecisionFormat, PFNGLGETSHADERPRECISIONFORMATPROC, kGLOptional)                                      \
    X(glGetString, PFNGLGETSTRINGPROC, kGLRequiredAlways)                                                              \
    X(glGetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, kGLRequiredAlways)                                              \
    X(glGetUniformfv, PFNGLGETUNIFORMFVPROC, kGLRequiredAlways)                                                        \
    X(glGetUniformiv, PFNGLGETUNIFORMIVPROC, kGLRequiredAlways)                                                        \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC, kGLRequiredAlways)                                            \
    X(glGetVertexAttribfv, PFNGLGETVERTEXATTRIBFVPROC, kGLRequiredAlways)                                              \
    X(glGetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC, kGLRequiredAlways)                                              \
    X(glGetVertexAttribPointerv, PFNGLGETVERTEXATTRIBPOINTERVPROC, kGLRequiredAlways)                                  \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC, kGLRequiredAlways)                                                          \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC, kGLRequiredAlways)                                                          \
    X(glPolygonOffset, PFNGLPOLYGONOFFSETPROC, kGLRequiredAlways)                                                      \
    X(glReadPixels, PFNGLREADPIXELSPROC, kGLRequiredAlways)                                                            \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, kGLRequiredAlways)                                          \
    X(glScissor, PFNGLSCISSORPROC, kGLRequiredAlways)                                                                  \
    X(glShaderSource, PFNGLSHADERSOURCEPROC, kGLRequiredAlways)                                                        \
    X(glStencilFunc, PFNGLSTENCILFUNCPROC, kGLRequiredAlways)                                                          \
    X(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, kGLRequiredAlways)                                          \
    X(glStencilMask, PFNGLSTENCILMASKPROC, kGLRequiredAlways)                                                          \
    X(glStencilOp, PFNGLSTENCILOPPROC, kGLRequiredAlways)                                                              \
    X(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, kGLRequiredAlways)                                              \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC, kGLRequiredAlways)                                                            \
    X(glTexParameterf, PFNGLTEXPARAMETERFPROC, kGLRequiredAlways)                                                      \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC, kGLRequiredAlways)                                                      \
    X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC, kGLRequiredAlways)                                                    \
    X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, kGLRequiredAlways)                                                      \
    X(glUniform1fv, PFNGLUNIFORM1FVPROC, kGLRequiredAlways)                                                            \
    X(glUniform1i, PFNGLUNIFORM1IPROC, kGLRequiredAlways)                                                              \
    X(glUniform1iv, PFNGLUNIFORM1IVPROC, kGLRequiredAlways)                                                            \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC, kGLRequiredAlways)                                                            \
    X(glUniform2iv, PFNGLUNIFORM2IVPROC, kGLRequiredAlways)                                                            \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC, kGLRequiredAlways)                                                            \
    X(glUniform3iv, PFNGLUNIFORM3IVPROC, kGLRequiredAlways)                                                            \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC, kGLRequiredAlways)                                                            \
    X(glUniform4iv, PFNGLUNIFORM4IVPROC, kGLRequiredAlways)                                                            \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC, kGLRequiredAlways)                                                \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC, kGLRequiredAlways)                                                \
    X(glUseProgram, PFNGLUSEPROGRAMPROC, kGLRequiredAlways)                                                            \
    X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC, kGLRequiredAlways)                                                    \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, kGLRequiredAlways)                                          \
    X(glViewport, PFNGLVIEWPORTPROC, kGLRequiredAlways)                                                                \
    X(glGenQueries, PFNGLGENQUERIESPROC, kGLRequiredAboveES2)                                                          \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC, kGLRequiredAboveES2)                                                    \
    X(glBeginQuery, PFNGLBEGINQUERYPROC, kGLRequiredAboveES2)                                                          \
    X(glEndQuery, PFNGLENDQUERYPROC, kGLRequiredAboveES2)                                                              \
    X(glGetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC, kGLRequiredAboveES2)                                            \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, kGLRequiredAboveES2)                                                \
    X(glIsVertexArray, PFNGLISVERTEXARRAYPROC, kGLRequiredAboveES2)                                                    \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, kGLRequiredAboveES2)                                          \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, kGLRequiredAboveES2)                                                \
    X(glBeginTransformFeedback, PFNGLBEGINTRANSFORMFEEDBACKPROC, kGLRequiredAboveES2)                                  \
    X(glEndTransformFeedback, PFNGLENDTRANSFORMFEEDBACKPROC, kGLRequiredAboveES2)                                      \
    X(glTransformFeedbackVaryings, PFNGLTRANSFORMFEEDBACKVARYINGSPROC, kGLRequiredAboveES2)                            \
    X(glBindTransformFeedback, PFNGLBINDTRANSFORMFEEDBACKPROC, kGLOptional)                                            \
    X(glDeleteTransformFeedbacks, PFNGLDELETETRANSFORMFEEDBACKSPROC, kGLOptional)                                      \
    X(glGenTransformFeedbacks, PFNGLGENTRANSFORMFEEDBACKSPROC, kGLOptional)                                            \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC, kGLRequiredAboveES2)                                                          \
    X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC, kGLRequiredAboveES2)                                                    \
    X(glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC, kGLOptional)                                              \
    X(glTexStorage2D, PFNGLTEXSTORAGE2DPROC, kGLOptional)                                                              \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC, kGLOptional)                                                              \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, kGLRequiredAboveES2)                                                \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, kGLRequiredAboveES2)                  \
    X(glGetStringi, PFNGLGETSTRINGIPROC, kGLRequiredAboveES2)                                                          \
    X(glGetIntegeri_v, PFNGLGETINTEGERI_VPROC, kGLRequiredAboveES2)                                                    \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC, kGLRequiredAboveES2)                                                  \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC, kGLRequiredAboveES2)                                                        \
    X(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC, kGLRequiredAboveES2)                                  \
    X(glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC, kGLOptional)                                            \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC, kGLRequiredAboveES2)                                        \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC, kGLRequiredAboveES2)                                    \
    X(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC, kGLRequiredAboveES2)                                            \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC, kGLRequiredAboveES2)                                                        \
    X(glReadBuffer, PFNGLREADBUFFERPROC, kGLRequiredAboveES2)                                                          \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC, kGLRequiredAboveES2)                                                  \
    X(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC, kGLRequiredAboveES2)                                        \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC, kGLRequiredAboveES2)                                      \
    X(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC, kGLRequiredAboveES2)                                \
    X(glGetActiveUniformBlockName, PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, kGLRequiredAboveES2)                            \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC, kGLRequiredAboveES2)                                        \
    X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC, kGLRequiredAboveES2)                                      \
    X(glGetProgramBinary, PFNGLGETPROGRAMBINARYPROC, kGLOptional)                                                      \
    X(glProgramBinary, PFNGLPROGRAMBINARYPROC, kGLOptional)                                                            \
    X(glProgramParameteri, PFNGLPROGRAMPARAMETERIPROC, kGLOptional)                                                    \
    X(glGenSamplers, PFNGLGENSAMPLERSPROC, kGLOptional)                                                                \
    X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC, kGLOptional)                                                          \
    X(glBindSampler, PFNGLBINDSAMPLERPROC, kGLOptional)                                                                \
    X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, kGLOptional)                                                    \
    X(glGetInternalformativ, PFNGLGETINTERNALFORMATIVPROC, kGLOptional)                                                \
    X(glFenceSync, PFNGLFENCESYNCPROC, kGLRequiredAboveES2)                                                            \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC, kGLRequiredAboveES2)                                                  \
    X(glDeleteSync, PFNGLDELETESYNCPROC, kGLRequiredAboveES2)                                                          \
    X(glProgramUniform1fv, PFNGLPROGRAMUNIFORM1FVPROC, kGLOptional)                                                    \
    X(glProgramUniform1iv, PFNGLPROGRAMUNIFORM1IVPROC, kGLOptional)                                                    \
    X(glProgramUniform2fv, PFNGLPROGRAMUNIFORM2FVPROC, kGLOptional)                                                    \
    X(glProgramUniform2iv, PFNGLPROGRAMUNIFORM2IVPROC, kGLOptional)                                                    \
    X(glProgramUniform3fv, PFNGLPROGRAMUNIFORM3FVPROC, kGLOptional)                                                    \
    X(glProgramUniform3iv, PFNGLPROGRAMUNIFORM3IVPROC, kGLOptional)                                                    \
    X(glProgramUniform4fv, PFNGLPROGRAMUNIFORM4FVPROC, kGLOptional)                                                    \
    X(glProgramUniform4iv, PFNGLPROGRAMUNIFORM4IVPROC, kGLOptional)                                                    \
    X(glProgramUniformMatrix2fv, PFNGLPROGRAMUNIFORMMATRIX2FVPROC, kGLOptional)                                        \
    X(glProgramUniformMatrix3fv, PFNGLPROGRAMUNIFORMMATRIX3FVPROC, kGLOptional)                                        \
    X(glProgramUniformMatrix4fv, PFNGLPROGRAMUNIFORMMATRIX4FVPROC, kGLOptional)                                        \
    X(glProgramUniformMatrix2x3fv, PFNGLPROGRAMUNIFORMMATRIX2X3FVPROC, kGLOptional)                                    \
    X(glProgramUniformMatrix3x2fv, PFNGLPROGRAMUNIFORMMATRIX3X2FVPROC, kGLOptional)                                    \
    X(glProgramUniformMatrix2x4fv, PFNGLPROGRAMUNIFORMMATRIX2X4FVPROC, kGLOptional)                                    \
    X(glProgramUniformMatrix4x2fv, PFNGLPROGRAMUNIFORMMATRIX4X2FVPROC, kGLOptional)                                    \
    X(glProgramUniformMatrix3x4fv, PFNGLPROGRAMUNIFORMMATRIX3X4FVPROC, kGLOptional)                                    \
    X(glProgramUniformMatrix4x3fv, PFNGLPROGRAMUNIFORMMATRIX4X3FVPROC, kGLOptional)                                    \
    X(glProgramUniform1uiv, PFNGLPROGRAMUNIFORM1UIVPROC, kGLOptional)                                                  \
    X(glProgramUniform2uiv, PFNGLPROGRAMUNIFORM2UIVPROC, kGLOptional)                                                  \
    X(glProgramUniform3uiv, PFNGLPROGRAMUNIFORM3UIVPROC, kGLOptional)                                                  \
    X(glProgramUniform4uiv, PFNGLPROGRAMUNIFORM4UIVPROC, kGLOptional)                                                  \
    X(glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC, kGLOptional)                                                      \
    X(glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC, kGLOptional)                                                        \
    X(glGetProgramInterfaceiv, PFNGLGETPROGRAMINTERFACEIVPROC, kGLOptional)                                            \
    X(glGetProgramResourceName, PFNGLGETPROGRAMRESOURCENAMEPROC, kGLOptional)                                          \
    X(glGetProgramResourceiv, PFNGLGETPROGRAMRESOURCEIVPROC, kGLOptional)                                              \
    X(glDrawArraysIndirect, PFNGLDRAWARRAYSINDIRECTPROC, kGLOptional)                                                  \
    X(glMemoryBarrier, PFNGLMEMORYBARRIERPROC, kGLOptional)                                                            \
    X(glTexStorage2DMultisample, PFNGLTEXSTORAGE2DMULTISAMPLEPROC, kGLOptional)                                        \
    X(glPatchParameteri, PFNGLPATCHPARAMETERIPROC, kGLOptional)                                                        \
    X(glPatchParameterfv, PFNGLPATCHPARAMETERFVPROC, kGLOptional)                                                      \
    X(glCreateTextures, PFNGLCREATETEXTURESPROC, kGLOptional)                                                          \
    X(glBindTextureUnit, PFNGLBINDTEXTUREUNITPROC, kGLOptional)                                                        \
    X(glTextureStorage1D, PFNGLTEXTURESTORAGE1DPROC, kGLOptional)                                                      \
    X(glTextureStorage2D, PFNGLTEXTURESTORAGE2DPROC, kGLOptional)                                                      \
    X(glTextureStorage2DMultisample, PFNGLTEXTURESTORAGE2DMULTISAMPLEPROC, kGLOptional)                                \
    X(glTextureStorage3D, PFNGLTEXTURESTORAGE3DPROC, kGLOptional)                                                      \
    X(glTextureStorage3DMultisample, PFNGLTEXTURESTORAGE3DMULTISAMPLEPROC, kGLOptional)                                \
    X(glTextureSubImage1D, PFNGLTEXTURESUBIMAGE1DPROC, kGLOptional)                                                    \
    X(glTextureSubImage2D, PFNGLTEXTURESUBIMAGE2DPROC, kGLOptional)                                                    \
    X(glTextureSubImage3D, PFNGLTEXTURESUBIMAGE3DPROC, kGLOptional)                                                    \
    X(glTextureBuffer, PFNGLTEXTUREBUFFERPROC, kGLOptional)                                                            \
    X(glTextureBufferRange, PFNGLTEXTUREBUFFERRANGEPROC, kGLOptional)                                                  \
    X(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, kGLOptional)                                                    \
    X(glTextureParameteriv, PFNGLTEXTUREPARAMETERIVPROC, kGLOptional)                                                  \
    X(glTextureParameteriiv, PFNGLTEXTUREPARAMETERIIVPROC, kGLOptional)                                                \
    X(glTextureParameteriuiv, PFNGLTEXTUREPARAMETERIUIVPROC, kGLOptional)                                              \
    X(glTextureParameterf, PFNGLTEXTUREPARAMETERFPROC, kGLOptional)                                                    \
    X(glTextureParameterfv, PFNGLTEXTUREPARAMETERFVPROC, kGLOptional)                                                  \
    X(glCompressedTextureSubImage1D, PFNGLCOMPRESSEDTEXTURESUBIMAGE1DPROC, kGLOptional)                                \
    X(glCompressedTextureSubImage2D, PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, kGLOptional)                                \
    X(glCompressedTextureSubImage3D, PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, kGLOptional)                                \
    X(glCopyTextureSubImage1D, PFNGLCOPYTEXTURESUBIMAGE1DPROC, kGLOptional)                                            \
    X(glCopyTextureSubImage2D, PFNGLCOPYTEXTURESUBIMAGE2DPROC, kGLOptional)                                            \
    X(glCopyTextureSubImage3D, PFNGLCOPYTEXTURESUBIMAGE3DPROC, kGLOptional)                                            \
    X(glGenerateTextureMipmap, PFNGLGENERATETEXTUREMIPMAPPROC, kGLOptional)                                            \
    X(glGetCompressedTextureImage, PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC, kGLOptional)                                    \
    X(glGetTextureImage, PFNGLGETTEXTUREIMAGEPROC, kGLOptional)                                                        \
    X(glGetTextureLevelParameterfv, PFNGLGETTEXTURELEVELPARAMETERFVPROC, kGLOptional)                                  \
    X(glGetTextureLevelParameteriv, PFNGLGETTEXTURELEVELPARAMETERIVPROC, kGLOptional)                                  \
    X(glGetTextureLevelParameteriiv, PFNGLGETTEXTURELEVELPARAMETERIVPROC, kGLOptional)                                 \
    X(glGetTextureLevelParameteriuiv, PFNGLGETTEXTURELEVELPARAMETERIVPROC, kGLOptional)                                \
    X(glGetTextureParameterfv, PFNGLGETTEXTUREPARAMETERFVPROC, kGLOptional)                                            \
    X(glGetTextureParameteriv, PFNGLGETTEXTUREPARAMETERIVPROC, kGLOptional)                                            \
    X(glBlitNamedFramebuffer, PFNGLBLITNAMEDFRAMEBUFFERPROC, kGLOptional)                                              \
    X(glClearNamedFramebufferi, PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, kGLOptional)                                         \
    X(glClearNamedFramebufferfv, PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, kGLOptional)                                        \
    X(glClearNamedFramebufferiv, PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, kGLOptional)                                        \
    X(glClearNamedFramebufferuiv, PFNGLCLEARNAMEDFRAMEBUFFERUIVPROC, kGLOptional)                                      \
    X(glCheckNamedFramebufferStatus, PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, kGLOptional)                                \
    X(glGetNamedFramebufferParameteriv, PFNGLGETNAMEDFRAMEBUFFERPARAMETERIVPROC, kGLOptional)                          \
    X(glGetNamedFramebufferAttachmentParameteriv, PFNGLGETNAMEDFRAMEBUFFERATTACHMENTPARAMETERIVPROC, kGLOptional)      \
    X(glInvalidateNamedFramebufferData, PFNGLINVALIDATENAMEDFRAMEBUFFERDATAPROC, kGLOptional)                          \
    X(glInvalidateNamedFramebufferSubData, PFNGLINVALIDATENAMEDFRAMEBUFFERSUBDATAPROC, kGLOptional)                    \
    X(glNamedFramebufferDrawBuffer, PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, kGLOptional)                                  \
    X(glNamedFramebufferDrawBuffers, PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, kGLOptional)                                \
    X(glNamedFramebufferParameteri, PFNGLNAMEDFRAMEBUFFERPARAMETERIPROC, kGLOptional)                                  \
    X(glNamedFramebufferReadBuffer, PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, kGLOptional)                                  \
    X(glNamedFramebufferRenderbuffer, PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, kGLOptional)                              \
    X(glNamedFramebufferTexture, PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, kGLOptional)                                        \
    X(glNamedFramebufferTextureLayer, PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, kGLOptional)                              \
    X(glCreateBuffers, PFNGLCREATEBUFFERSPROC, kGLOptional)                                                            \
    X(glClearNamedBufferData, PFNGLCLEARNAMEDBUFFERDATAPROC, kGLOptional)                                              \
    X(glClearNamedBufferSubData, PFNGLCLEARNAMEDBUFFERSUBDATAPROC, kGLOptional)                                        \
    X(glNamedBufferStorage, PFNGLNAMEDBUFFERSTORAGEPROC, kGLOptional)                                                  \
    X(glNamedBufferData, PFNGLNAMEDBUFFERDATAPROC, kGLOptional)                                                        \
    X(glNamedBufferSubData, PFNGLNAMEDBUFFERSUBDATAPROC, kGLOptional)                                                  \
    X(glCopyNamedBufferSubData, PFNGLCOPYNAMEDBUFFERSUBDATAPROC, kGLOptional)                                          \
    X(glFlushMappedNamedBufferRange, PFNGLFLUSHMAPPEDNAMEDBUFFERRANGEPROC, kGLOptional)                                \
    X(glMapNamedBuffer, PFNGLMAPNAMEDBUFFERPROC, kGLOptional)                                                          \
    X(glMapNamedBufferRange, PFNGLMAPNAMEDBUFFERRANGEPROC, kGLOptional)                                                \
    X(glUnmapNamedBuffer, PFNGLUNMAPNAMEDBUFFERPROC, kGLOptional)                                                      \
    X(glGetNamedBufferSubData, PFNGLGETNAMEDBUFFERSUBDATAPROC, kGLOptional)                                            \
    X(glGetNamedBufferParameteri64v, PFNGLGETNAMEDBUFFERPARAMETERI64VPROC, kGLOptional)                                \
    X(glGetNamedBufferParameteriv, PFNGLGETNAMEDBUFFERPARAMETERIVPROC, kGLOptional)                                    \
    X(glGetNamedBufferPointerv, PFNGLGETNAMEDBUFFERPOINTERVPROC, kGLOptional)                                          \
    X(glCreateRenderbuffers, PFNGLCREATERENDERBUFFERSPROC, kGLOptional)                                                \
    X(glNamedRenderbufferStorage, PFNGLNAMEDRENDERBUFFERSTORAGEPROC, kGLOptional)                                      \
    X(glNamedRenderbufferStorageMultisample, PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC, kGLOptional)                \
    X(glGetNamedRenderbufferParameteriv, PFNGLGETNAMEDRENDERBUFFERPARAMETERIVPROC, kGLOptional)                        \
    X(glCreateProgramPipelines, PFNGLCREATEPROGRAMPIPELINESPROC, kGLOptional)                                          \
    X(glCreateQueries, PFNGLCREATEQUERIESPROC, kGLOptional)                                                            \
    X(glCreateSamplers, PFNGLCREATESAMPLERSPROC, kGLOptional)                                                          \
    X(glCreateTransformFeedbacks, PFNGLCREATETRANSFORMFEEDBACKSPROC, kGLOptional)                                      \
    X(glTransformFeedbackBufferBase, PFNGLTRANSFORMFEEDBACKBUFFERBASEPROC, kGLOptional)                                \
    X(glTransformFeedbackBufferRange, PFNGLTRANSFORMFEEDBACKBUFFERRANGEPROC, kGLOptional)                              \
    X(glGetTransformFeedbacki64_v, PFNGLGETTRANSFORMFEEDBACKI64_VPROC, kGLOptional)                                    \
    X(glGetTransformFeedbacki_v, PFNGLGETTRANSFORMFEEDBACKI_VPROC, kGLOptional)                                        \
    X(glGetTransformFeedbackiv, PFNGLGETTRANSFORMFEEDBACKIVPROC, kGLOptional)                                          \
    X(glCreateVertexArrays, PFNGLCREATEVERTEXARRAYSPROC, kGLOptional)                                                  \
    X(glDisableVertexArrayAttrib, PFNGLDISABLEVERTEXARRAYATTRIBPROC, kGLOptional)                                      \
    X(glEnableVertexArrayAttrib, PFNGLENABLEVERTEXARRAYATTRIBPROC, kGLOptional)                                        \
    X(glGetVertexArrayIndexed64iv, PFNGLGETVERTEXARRAYINDEXED64IVPROC, kGLOptional)                                    \
    X(glGetVertexArrayIndexediv, PFNGLGETVERTEXARRAYINDEXEDIVPROC, kGLOptional)                                        \
    X(glGetVertexArrayiv, PFNGLGETVERTEXARRAYIVPROC, kGLOptional)                                                      \
    X(glVertexArrayAttribBinding, PFNGLVERTEXARRAYATTRIBBINDINGPROC, kGLOptional)                                      \
    X(glVertexArrayAttribFormat, PFNGLVERTEXARRAYATTRIBFORMATPROC, kGLOptional)                                        \
    X(glVertexArrayAttribIFormat, PFNGLVERTEXARRAYATTRIBIFORMATPROC, kGLOptional)                                      \
    X(glVertexArrayAttribLFormat, PFNGLVERTEXARRAYATTRIBLFORMATPROC, kGLOptional)                                      \
    X(glVertexArrayBindingDivisor, PFNGLVERTEXARRAYBINDINGDIVISORPROC, kGLOptional)                                    \
    X(glVertexArrayElementBuffer, PFNGLVERTEXARRAYELEMENTBUFFERPROC, kGLOptional)                                      \
    X(glVertexArrayVertexBuffer, PFNGLVERTEXARRAYVERTEXBUFFERPROC, kGLOptional)                                        \
    X(glVertexArrayVertexBuffers, PFNGLVERTEXARRAYVERTEXBUFFERSPROC, kGLOptional)                                      \
    X(glQueryCounter, PFNGLQUERYCOUNTERPROC, kGLOptional)                                                              \
    X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC, kGLOptional)                                                \
    X(glDrawBuffer, PFNGLDRAWBUFFERPROC, kGLOptional)                                                                  \
    X(glPolygonMode, PFNGLPOLYGONMODEPROC, kGLOptional)                                                                \
    X(glClearDepth, PFNGLCLEARDEPTHPROC, kGLOptional)                                                                  \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC, kGLOptional)                                          \
    X(glDrawElementsInstancedBaseVertex, PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, kGLOptional)                        \
    X(glClearBufferData, PFNGLCLEARBUFFERDATAPROC, kGLOptional)                                                        \
    X(glClearBufferSubData, PFNGLCLEARBUFFERSUBDATAPROC, kGLOptional)                                                  \
    X(glTexturePageCommitment, PFNGLTEXTUREPAGECOMMITMENTEXTPROC, kGLOptional)                                         \
    X(glBufferStorage, PFNGLBUFFERSTORAGEPROC, kGLOptional)                                                            \
    X(glFramebufferTexture2DMultisample, GLFramebufferTexture2DMultisampleProc, kGLOptional)                           \
    X(glResolveMultisampleFramebuffer, GLResolveMultisampleFramebufferProc, kGLOptional)                               \
    X(glDebugMessageControl, PFNGLDEBUGMESSAGECONTROLPROC, kGLOptional)                                                \
    X(glDebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC, kGLOptional)                                              \
    X(glDebugMessageInsert, PFNGLDEBUGMESSAGEINSERTPROC, kGLOptional)                                                  \
    X(glObjectLabel, PFNGLOBJECTLABELPROC, kGLOptional)                                                                \
    X(glGetObjectLabel, PFNGLGETOBJECTLABELPROC, kGLOptional)                                                          \
    X(glPushDebugGroup, PFNGLPUSHDEBUGGROUPPROC, kGLOptional)                                                          \
    X(glPopDebugGroup, PFNGLPOPDEBUGGROUPPROC, kGLOptional)                                                            \
    X(glPushGroupMarkerEXT, PFNGLPUSHGROUPMARKEREXTPROC, kGLOptional)                                                  \
    X(glPopGroupMarkerEXT, PFNGLPOPGROUPMARKEREXTPROC, kGLOptional)                                                    \
    X(glLabelObjectEXT, PFNGLLABELOBJECTEXTPROC, kGLOptional)                                                          \
    X(glGetObjectLabelEXT, PFNGLGETOBJECTLABELEXTPROC, kGLOptional)                                                    \
    X(glMapBufferOES, GLMapBufferOESProc, kGLOptional)                                                                 \
    X(glTexPageCommitment, PFNGLTEXPAGECOMMITMENTARBPROC, kGLOptional)                                                 \
    X(glBlendBarrier, PFNGLBLENDBARRIERKHRPROC, kGLOptional)

struct GLEntryPoints
{
#define ORBEL_GL_DECLARE_SLOT(name, type, requirement) type name = nullptr;
    ORBEL_GL_ENTRY_POINTS(ORBEL_GL_DECLARE_SLOT)
#undef ORBEL_GL_DECLARE_SLOT
};

// Slot indices in declaration order, for code that walks the table (loading, the tests' recording layer).
enum GLEntrySlot : int
{
#define ORBEL_GL_SLOT_INDEX(name, type, requirement) kGLSlot_##name,
    ORBEL_GL_ENTRY_POINTS(ORBEL_GL_SLOT_INDEX)
#undef ORBEL_GL_SLOT_INDEX
        kGLSlotCount
};

struct GLEntrySlotInfo
{
    const char* name;
    size_t offset; // of the slot in GLEntryPoints
    GLEntryRequirement requirement;
};
const GLEntrySlotInfo& GetGLEntrySlotInfo(int slot);

// Raw access by index; every slot is one function pointer.
void* GetGLEntrySlot(const GLEntryPoints& table, int slot);
void SetGLEntrySlot(GLEntryPoints& table, int slot, void* address);

// The one lookup through which the loader resolves every name: the window layer's GetGLProcAddress (SDL's GL
// loader underneath) unless a test installed its own, which may forward to that one.
typedef void* (*GLProcAddressLookup)(const char* name);
void* LookupGLEntryPoint(const char* name);
// Null restores the default; returns the lookup that was installed.
GLProcAddressLookup SetGLProcAddressLookup(GLProcAddressLookup lookup);
