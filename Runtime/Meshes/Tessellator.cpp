#include "Runtime/Meshes/Tessellator.h"

#include <GL/glu.h>

#include <cstdint>
#include <memory>

#ifndef CALLBACK
#define CALLBACK
#endif

struct TessellatorCallbacks
{
    static void CALLBACK Begin(GLenum, void*) {}
    // Registering an edge-flag callback makes the library emit separate triangles only.
    static void CALLBACK EdgeFlag(GLboolean, void*) {}
    static void CALLBACK Vertex(void* vertex, void* data)
    {
        static_cast<Tessellator*>(data)->m_Indices.push_back(int(reinterpret_cast<intptr_t>(vertex)));
    }
    static void CALLBACK Combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
    {
        Tessellator& self = *static_cast<Tessellator*>(data);
        *out = reinterpret_cast<void*>(intptr_t(self.m_Vertices.size()));
        self.m_Vertices.push_back(Vector2f(float(coords[0]), float(coords[1])));
    }
    static void CALLBACK Error(GLenum, void* data) { static_cast<Tessellator*>(data)->m_Failed = true; }
};

void Tessellator::AddContour(const Vector2f* points, size_t count)
{
    if (count == 0)
        return;
    m_Vertices.insert(m_Vertices.end(), points, points + count);
    m_ContourEnds.push_back(m_Vertices.size());
}

bool Tessellator::Tessellate(TessellationWinding winding)
{
    m_Indices.clear();
    m_Failed = false;
    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess(gluNewTess(), gluDeleteTess);
    if (!tess)
        return false;
    using Callback = void(CALLBACK*)();
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&TessellatorCallbacks::Begin));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&TessellatorCallbacks::EdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&TessellatorCallbacks::Vertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessellatorCallbacks::Combine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&TessellatorCallbacks::Error));
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE,
                    winding == TessellationWinding::Odd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), 0.0, 0.0, 0.0);

    // The library keeps pointers to the coordinates until the polygon ends.
    const size_t given = m_Vertices.size();
    std::vector<GLdouble> coords(given * 3);
    for (size_t i = 0; i < given; ++i) {
        coords[i * 3] = m_Vertices[i].x;
        coords[i * 3 + 1] = m_Vertices[i].y;
        coords[i * 3 + 2] = 0.0;
    }
    gluTessBeginPolygon(tess.get(), this);
    size_t begin = 0;
    for (size_t end : m_ContourEnds) {
        gluTessBeginContour(tess.get());
        for (size_t i = begin; i < end; ++i)
            gluTessVertex(tess.get(), &coords[i * 3], reinterpret_cast<void*>(intptr_t(i)));
        gluTessEndContour(tess.get());
        begin = end;
    }
    gluTessEndPolygon(tess.get());
    if (m_Failed || m_Indices.size() % 3 != 0) {
        m_Indices.clear();
        return false;
    }
    return true;
}
