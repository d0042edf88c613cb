#include "Runtime/Shaders/Parser/ShaderTextLexer.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Shaders/Parser/ShaderTextGrammar.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {
constexpr int kStay = -1;

struct Keyword
{
    const char* text;
    int token;
    int value;
    int enter;
};

using L = ShaderTextLexer;

// Keywords of every general condition.
const Keyword kCommonWords[] = {
    {"shader", TOK_SHADER, 0, kStay},
    {"properties", TOK_PROPERTIES, 0, kStay},
    {"range", TOK_RANGE, 0, kStay},
    {"bind", TOK_BIND, 0, L::LexChannel},
    {"bindchannels", TOK_BINDCHANNELS, 0, kStay},
    {"tags", TOK_TAGS, 0, kStay},
    {"lod", TOK_LOD, 0, kStay},
    {"subshader", TOK_SUBSHADER, 0, kStay},
    {"category", TOK_CATEGORY, 0, kStay},
    {"fallback", TOK_FALLBACK, 0, kStay},
    {"dependency", TOK_DEPENDENCY, 0, kStay},
    {"customeditor", TOK_CUSTOMEDITOR, 0, kStay},
    {"on", TOK_ON, 0, kStay},
    {"true", TOK_ON, 0, kStay},
    {"off", TOK_OFF, 0, kStay},
    {"false", TOK_OFF, 0, kStay},
    {"separatespecular", TOK_SEPARATESPECULAR, 0, kStay},
    {"offset", TOK_OFFSET, 0, kStay},
    {"name", TOK_NAME, 0, kStay},
    {"zwrite", TOK_ZWRITE, 0, kStay},
    {"ztest", TOK_ZTEST, 0, L::LexCompare},
    {"alphatest", TOK_ALPHATEST, 0, L::LexCompare},
    {"fog", TOK_FOG, 0, L::LexFog},
    {"stencil", TOK_STENCIL, 0, L::LexStencil},
    {"colormask", TOK_COLORMASK, 0, L::LexColorMask},
    {"alphatomask", TOK_ALPHATOMASK, 0, kStay},
    {"cull", TOK_CULL, 0, kStay},
    {"front", TOK_CULLMODE, 1, kStay},
    {"back", TOK_CULLMODE, 2, kStay},
    {"material", TOK_MATERIAL, 0, kStay},
    {"ambient", TOK_AMBIENT, 0, kStay},
    {"diffuse", TOK_DIFFUSE, 0, kStay},
    {"specular", TOK_SPECULAR, 0, kStay},
    {"emission", TOK_EMISSION, 0, kStay},
    {"shininess", TOK_SHININESS, 0, kStay},
    {"blend", TOK_BLEND, 0, L::LexGeneral},
    {"blendop", TOK_BLENDOP, 0, L::LexGeneral},
    {"zero", TOK_BLENDFACTOR, 0, kStay},
    {"one", TOK_BLENDFACTOR, 1, kStay},
    {"dstcolor", TOK_BLENDFACTOR, 2, kStay},
    {"srccolor", TOK_BLENDFACTOR, 3, kStay},
    {"oneminusdstcolor", TOK_BLENDFACTOR, 4, kStay},
    {"srcalpha", TOK_BLENDFACTOR, 5, kStay},
    {"oneminussrccolor", TOK_BLENDFACTOR, 6, kStay},
    {"dstalpha", TOK_BLENDFACTOR, 7, kStay},
    {"oneminusdstalpha", TOK_BLENDFACTOR, 8, kStay},
    {"srcalphasaturate", TOK_BLENDFACTOR, 9, kStay},
    {"oneminussrcalpha", TOK_BLENDFACTOR, 10, kStay},
    {"constantcolor", TOK_BLENDFACTOR, 1, kStay},
    {"constantalpha", TOK_BLENDFACTOR, 1, kStay},
    {"oneminusconstantcolor", TOK_BLENDFACTOR, 0, kStay},
    {"oneminusconstantalpha", TOK_BLENDFACTOR, 0, kStay},
    {"add", TOK_BLENDOPVALUE, 0, kStay},
    {"sub", TOK_BLENDOPVALUE, 1, kStay},
    {"revsub", TOK_BLENDOPVALUE, 2, kStay},
    {"min", TOK_BLENDOPVALUE, 3, kStay},
    {"max", TOK_BLENDOPVALUE, 4, kStay},
    {"logicalclear", TOK_BLENDOPVALUE, 5, kStay},
    {"logicalset", TOK_BLENDOPVALUE, 6, kStay},
    {"logicalcopy", TOK_BLENDOPVALUE, 7, kStay},
    {"logicalcopyinverted", TOK_BLENDOPVALUE, 8, kStay},
    {"logicalnoop", TOK_BLENDOPVALUE, 9, kStay},
    {"logicalinvert", TOK_BLENDOPVALUE, 10, kStay},
    {"logicaland", TOK_BLENDOPVALUE, 11, kStay},
    {"logicalnand", TOK_BLENDOPVALUE, 12, kStay},
    {"logicalor", TOK_BLENDOPVALUE, 13, kStay},
    {"logicalnor", TOK_BLENDOPVALUE, 14, kStay},
    {"logicalxor", TOK_BLENDOPVALUE, 15, kStay},
    {"logicalequiv", TOK_BLENDOPVALUE, 16, kStay},
    {"logicalandreverse", TOK_BLENDOPVALUE, 17, kStay},
    {"logicalandinverted", TOK_BLENDOPVALUE, 18, kStay},
    {"logicalorreverse", TOK_BLENDOPVALUE, 19, kStay},
    {"logicalorinverted", TOK_BLENDOPVALUE, 20, kStay},
    {"multiply", TOK_BLENDOPVALUE, 21, kStay},
    {"screen", TOK_BLENDOPVALUE, 22, kStay},
    {"overlay", TOK_BLENDOPVALUE, 23, kStay},
    {"darken", TOK_BLENDOPVALUE, 24, kStay},
    {"lighten", TOK_BLENDOPVALUE, 25, kStay},
    {"colordodge", TOK_BLENDOPVALUE, 26, kStay},
    {"colorburn", TOK_BLENDOPVALUE, 27, kStay},
    {"hardlight", TOK_BLENDOPVALUE, 28, kStay},
    {"softlight", TOK_BLENDOPVALUE, 29, kStay},
    {"difference", TOK_BLENDOPVALUE, 30, kStay},
    {"exclusion", TOK_BLENDOPVALUE, 31, kStay},
    {"hslhue", TOK_BLENDOPVALUE, 32, kStay},
    {"hslsaturation", TOK_BLENDOPVALUE, 33, kStay},
    {"hslcolor", TOK_BLENDOPVALUE, 34, kStay},
    {"hslluminosity", TOK_BLENDOPVALUE, 35, kStay},
    {"colormaterial", TOK_COLORMATERIAL, 0, L::LexColorMaterial},
    {"lighting", TOK_LIGHTING, 0, kStay},
    {"pass", TOK_PASS, 0, L::LexGeneral},
    {"grabpass", TOK_GRABPASS, 0, L::LexGeneral},
    {"usepass", TOK_USEPASS, 0, L::LexGeneral},
    {"program", TOK_PROGRAM, 0, L::LexGeneral},
    {"subprogram", TOK_SUBPROGRAM, 0, L::LexGeneral},
    {"gpuprogramid", TOK_GPUPROGRAMID, 0, kStay},
};

// "color" is a channel name, not this keyword, in LexChannel.
const Keyword kColorWord[] = {{"color", TOK_COLOR, 0, kStay}};

// Keywords of LexGeneral and LexTexture only.
const Keyword kProgramWords[] = {
    {"settexture", TOK_SETTEXTURE, 0, L::LexTexture},
    {"2d", TOK_TEXDIM, 2, L::LexTexture},
    {"3d", TOK_TEXDIM, 3, L::LexTexture},
    {"cube", TOK_TEXDIM, 4, L::LexTexture},
    {"rect", TOK_TEXDIM, 2, L::LexTexture},
    {"any", TOK_TEXDIM, 5, L::LexTexture},
    {"float", TOK_FLOAT, 0, kStay},
    {"int", TOK_FLOAT, 0, kStay},
    {"vector", TOK_VECTOR, 0, kStay},
    {"matrix", TOK_MATRIX, 0, kStay},
    {"matrixhalf", TOK_MATRIXHALF, 0, kStay},
    {"keywords", TOK_KEYWORDS, 0, kStay},
    {"constbuffer", TOK_CONSTBUFFER, 0, kStay},
    {"bindcb", TOK_BINDCB, 0, kStay},
    {"setbuffer", TOK_SETBUFFER, 0, kStay},
    {"gpuprogramindex", TOK_GPUPROGRAMINDEX, 0, kStay},
    {"vectorint", TOK_VECTORINT, 0, kStay},
    {"scalarint", TOK_SCALARINT, 0, kStay},
    {"vectorbool", TOK_VECTORBOOL, 0, kStay},
    {"scalarbool", TOK_SCALARBOOL, 0, kStay},
    {"vectorhalf", TOK_VECTORHALF, 0, kStay},
    {"scalarhalf", TOK_SCALARHALF, 0, kStay},
    {"vectorshort", TOK_VECTORSHORT, 0, kStay},
    {"scalarshort", TOK_SCALARSHORT, 0, kStay},
};

const Keyword kTextureWords[] = {
    {"bind", TOK_BIND, 0, kStay},
    {"constantcolor", TOK_CONSTANTCOLOR, 0, kStay},
    {"combine", TOK_COMBINE, 0, kStay},
    {"previous", TOK_COMBINERSOURCE, 0, kStay},
    {"texture", TOK_COMBINERSOURCE, 1, kStay},
    {"constant", TOK_COMBINERSOURCE, 2, kStay},
    {"primary", TOK_COMBINERSOURCE, 3, kStay},
    {"previous alpha", TOK_COMBINERSOURCE, 4, kStay},
    {"texture alpha", TOK_COMBINERSOURCE, 5, kStay},
    {"constant alpha", TOK_COMBINERSOURCE, 6, kStay},
    {"primary alpha", TOK_COMBINERSOURCE, 7, kStay},
    {"one", TOK_ONE, 0, kStay},
    {"quad", TOK_QUAD, 0, kStay},
    {"double", TOK_DOUBLE, 0, kStay},
    {"lerp", TOK_LERP, 0, kStay},
    {"dot3", TOK_DOT3, 0, kStay},
    {"dot3rgba", TOK_DOT3RGBA, 0, kStay},
    {"lightmapmode", TOK_LIGHTMAPMODE, 0, kStay},
    {"texgen", TOK_TEXGEN, 0, L::LexTexGen},
};

const Keyword kTexGenWords[] = {
    {"spheremap", TOK_TEXGENMODE, 0, L::LexTexture},    {"eyelinear", TOK_TEXGENMODE, 0, L::LexTexture},
    {"cubereflect", TOK_TEXGENMODE, 0, L::LexTexture},  {"cubenormal", TOK_TEXGENMODE, 0, L::LexTexture},
    {"objectlinear", TOK_TEXGENMODE, 0, L::LexTexture},
};

const Keyword kFogWords[] = {
    {"color", TOK_COLOR, 0, kStay}, {"mode", TOK_MODE, 0, kStay},    {"density", TOK_DENSITY, 0, kStay},
    {"range", TOK_RANGE, 0, kStay}, {"off", TOK_FOGMODE, 0, kStay},  {"linear", TOK_FOGMODE, 1, kStay},
    {"exp", TOK_FOGMODE, 2, kStay}, {"exp2", TOK_FOGMODE, 3, kStay}, {"global", TOK_FOGMODE, -1, kStay},
};

const Keyword kColorMaterialWords[] = {
    {"emission", TOK_COLORMATERIALMODE, 1, L::LexGeneral},
    {"ambientanddiffuse", TOK_COLORMATERIALMODE, 2, L::LexGeneral},
};

const Keyword kStencilWords[] = {
    {"ref", TOK_REF, 0, kStay},
    {"readmask", TOK_READMASK, 0, kStay},
    {"writemask", TOK_WRITEMASK, 0, kStay},
    {"comp", TOK_COMP, 0, kStay},
    {"pass", TOK_STENCILPASS, 0, kStay},
    {"fail", TOK_STENCILFAIL, 0, kStay},
    {"zfail", TOK_STENCILZFAIL, 0, kStay},
    {"compfront", TOK_COMPFRONT, 0, kStay},
    {"passfront", TOK_PASSFRONT, 0, kStay},
    {"failfront", TOK_FAILFRONT, 0, kStay},
    {"zfailfront", TOK_ZFAILFRONT, 0, kStay},
    {"compback", TOK_COMPBACK, 0, kStay},
    {"passback", TOK_PASSBACK, 0, kStay},
    {"failback", TOK_FAILBACK, 0, kStay},
    {"zfailback", TOK_ZFAILBACK, 0, kStay},
    {"never", TOK_COMPAREFUNC, 1, kStay},
    {"less", TOK_COMPAREFUNC, 2, kStay},
    {"equal", TOK_COMPAREFUNC, 3, kStay},
    {"lequal", TOK_COMPAREFUNC, 4, kStay},
    {"greater", TOK_COMPAREFUNC, 5, kStay},
    {"notequal", TOK_COMPAREFUNC, 6, kStay},
    {"gequal", TOK_COMPAREFUNC, 7, kStay},
    {"always", TOK_COMPAREFUNC, 8, kStay},
    {"keep", TOK_STENCILOP, 0, kStay},
    {"zero", TOK_STENCILOP, 1, kStay},
    {"replace", TOK_STENCILOP, 2, kStay},
    {"incrsat", TOK_STENCILOP, 3, kStay},
    {"decrsat", TOK_STENCILOP, 4, kStay},
    {"invert", TOK_STENCILOP, 5, kStay},
    {"incrwrap", TOK_STENCILOP, 6, kStay},
    {"decrwrap", TOK_STENCILOP, 7, kStay},
};

const Keyword kChannelWords[] = {
    {"vertex", TOK_CHANNEL, 0, L::LexGeneral},     {"color", TOK_CHANNEL, 1, L::LexGeneral},
    {"color0", TOK_CHANNEL, 1, L::LexGeneral},     {"normal", TOK_CHANNEL, 2, L::LexGeneral},
    {"texcoord", TOK_CHANNEL, 3, L::LexGeneral},   {"texcoord0", TOK_CHANNEL, 4, L::LexGeneral},
    {"texcoord1", TOK_CHANNEL, 5, L::LexGeneral},  {"texcoord2", TOK_CHANNEL, 6, L::LexGeneral},
    {"texcoord3", TOK_CHANNEL, 7, L::LexGeneral},  {"texcoord4", TOK_CHANNEL, 8, L::LexGeneral},
    {"texcoord5", TOK_CHANNEL, 9, L::LexGeneral},  {"texcoord6", TOK_CHANNEL, 10, L::LexGeneral},
    {"texcoord7", TOK_CHANNEL, 11, L::LexGeneral}, {"attr0", TOK_CHANNEL, 12, L::LexGeneral},
    {"attr1", TOK_CHANNEL, 13, L::LexGeneral},     {"attr2", TOK_CHANNEL, 14, L::LexGeneral},
    {"attr3", TOK_CHANNEL, 15, L::LexGeneral},     {"attr4", TOK_CHANNEL, 16, L::LexGeneral},
    {"attr5", TOK_CHANNEL, 17, L::LexGeneral},     {"attr6", TOK_CHANNEL, 18, L::LexGeneral},
    {"attr7", TOK_CHANNEL, 19, L::LexGeneral},     {"attr8", TOK_CHANNEL, 20, L::LexGeneral},
    {"attr9", TOK_CHANNEL, 21, L::LexGeneral},     {"attr10", TOK_CHANNEL, 22, L::LexGeneral},
    {"attr11", TOK_CHANNEL, 23, L::LexGeneral},    {"attr12", TOK_CHANNEL, 24, L::LexGeneral},
    {"attr13", TOK_CHANNEL, 25, L::LexGeneral},    {"attr14", TOK_CHANNEL, 26, L::LexGeneral},
    {"attr15", TOK_CHANNEL, 27, L::LexGeneral},
};

const Keyword kCompareWords[] = {
    {"never", TOK_COMPAREFUNC, 1, L::LexGeneral},   {"less", TOK_COMPAREFUNC, 2, L::LexGeneral},
    {"equal", TOK_COMPAREFUNC, 3, L::LexGeneral},   {"lequal", TOK_COMPAREFUNC, 4, L::LexGeneral},
    {"greater", TOK_COMPAREFUNC, 5, L::LexGeneral}, {"notequal", TOK_COMPAREFUNC, 6, L::LexGeneral},
    {"gequal", TOK_COMPAREFUNC, 7, L::LexGeneral},  {"always", TOK_COMPAREFUNC, 8, L::LexGeneral},
};

struct KeywordSet
{
    const Keyword* words;
    size_t count;
};

template <size_t N> constexpr KeywordSet Set(const Keyword (&words)[N])
{
    return {words, N};
}

// The keyword sets of each start condition, in the order of the conditions.
struct ConditionWords
{
    KeywordSet sets[3];
};

const ConditionWords kConditionWords[] = {
    {{Set(kCommonWords), Set(kColorWord), Set(kProgramWords)}}, // LexGeneral
    {{Set(kProgramWords), Set(kTextureWords), {}}},             // LexTexture
    {{Set(kFogWords), {}, {}}},                                 // LexFog
    {{Set(kColorMaterialWords), {}, {}}},                       // LexColorMaterial
    {{Set(kStencilWords), {}, {}}},                             // LexStencil
    {{Set(kCommonWords), Set(kColorWord), Set(kTexGenWords)}},  // LexTexGen
    {{Set(kCommonWords), Set(kChannelWords), {}}},              // LexChannel
    {{Set(kCommonWords), Set(kColorWord), Set(kCompareWords)}}, // LexCompare
    {{Set(kCommonWords), Set(kColorWord), {}}},                 // LexColorMask
};

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameStart(char c)
{
    return IsLetter(c) || c == '_' || c == '#';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c);
}
} // namespace

bool ShaderTextLexer::SetInput(const char* bytes, size_t length)
{
    m_Position = 0;
    m_Line = 1;
    m_Condition = LexGeneral;
    try {
        m_Buffer.assign(bytes, bytes + length);
        m_Buffer.push_back(0);
        m_Buffer.push_back(0);
    } catch (const std::bad_alloc&) {
        m_Buffer.clear();
        ReportParseError("out of dynamic memory in yy_scan_bytes()");
        return false;
    }
    return true;
}

void ShaderTextLexer::Destroy()
{
    std::vector<char>().swap(m_Buffer);
    m_Texts.clear();
    m_Position = 0;
}

void ShaderTextLexer::ReportParseError(const char* message)
{
    if (m_Errors)
        m_Errors->AddError(std::string("Parse error: ") + message, m_Line, false, 0);
}

int ShaderTextLexer::NextToken(ShaderTextValue& value)
{
    if (m_Buffer.empty())
        return 0;
    try {
        return Scan(value);
    } catch (const std::bad_alloc&) {
        ReportParseError("out of dynamic memory in yy_create_buffer()");
        m_Position = m_Buffer.size() - 1;
        return 0;
    }
}

bool ShaderTextLexer::MatchesWord(const char* word) const
{
    const char* at = m_Buffer.data() + m_Position;
    for (size_t i = 0; word[i]; ++i)
        if (ToLower(at[i]) != word[i])
            return false; // also stops at the terminating zero
    return true;
}

bool ShaderTextLexer::MatchKeyword(Match& match) const
{
    bool found = false;
    for (const KeywordSet& set : kConditionWords[m_Condition].sets) {
        for (size_t i = 0; i < set.count; ++i) {
            const Keyword& word = set.words[i];
            const size_t length = std::strlen(word.text);
            if (length > match.length && MatchesWord(word.text)) {
                match.length = length;
                match.token = word.token;
                match.value = word.value;
                match.enter = word.enter;
                found = true;
            }
        }
    }
    return found;
}

size_t ShaderTextLexer::MatchColorMask(int& mask) const
{
    mask = 0;
    size_t length = 0;
    for (;; ++length) {
        const char c = ToLower(m_Buffer[m_Position + length]);
        if (c == 'r')
            mask |= 8;
        else if (c == 'g')
            mask |= 4;
        else if (c == 'b')
            mask |= 2;
        else if (c == 'a')
            mask |= 1;
        else if (c != '0')
            return length;
    }
}

size_t ShaderTextLexer::MatchBracketName() const
{
    const char* at = m_Buffer.data() + m_Position;
    if (at[0] != '[' || !IsNameStart(at[1]))
        return 0;
    size_t length = 2;
    for (;; ++length) {
        const char c = at[length];
        if (c == ']')
            return length + 1;
        if (!(IsNameChar(c) || c == '.' || c == ',' || c == '(' || c == ')' || c == ' '))
            return 0;
    }
}

size_t ShaderTextLexer::MatchNumber() const
{
    const char* at = m_Buffer.data() + m_Position;
    size_t length = at[0] == '-' ? 1 : 0;
    if (IsDigit(at[length])) {
        while (IsDigit(at[length]))
            ++length;
        if (at[length] == '.' && IsDigit(at[length + 1])) {
            ++length;
            while (IsDigit(at[length]))
                ++length;
        }
        return length;
    }
    if (at[length] == '.' && IsDigit(at[length + 1])) {
        ++length;
        while (IsDigit(at[length]))
            ++length;
        return length;
    }
    return 0;
}

float ShaderTextLexer::NumberValue(size_t length) const
{
    // Built digit by digit so that the locale plays no part.
    const char* at = m_Buffer.data() + m_Position;
    const char* end = at + length;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    double value = 0.0;
    while (at < end && IsDigit(*at))
        value = value * 10.0 + (*at++ - '0');
    if (at < end && *at == '.') {
        ++at;
        double fraction = 0.1;
        while (at < end) {
            value += (*at++ - '0') * fraction;
            fraction *= 0.1;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

size_t ShaderTextLexer::MatchIdentifier() const
{
    const char* at = m_Buffer.data() + m_Position;
    if (!IsNameStart(at[0]))
        return 0;
    size_t length = 1;
    while (IsNameChar(at[length]))
        ++length;
    return length;
}

size_t ShaderTextLexer::MatchString() const
{
    const char* at = m_Buffer.data() + m_Position;
    if (at[0] != '"')
        return 0;
    // The buffer's own end counts as a closing failure: a zero byte ends the input.
    for (size_t length = 1; at[length]; ++length)
        if (at[length] == '"')
            return length + 1;
    return 0;
}

size_t ShaderTextLexer::MatchLineBreak() const
{
    const char* at = m_Buffer.data() + m_Position;
    if (at[0] == '\r')
        return at[1] == '\n' ? 2 : 1;
    if (at[0] == '\n')
        return at[1] == '\r' ? 2 : 1;
    return 0;
}

const char* ShaderTextLexer::KeepText(const char* begin, size_t length)
{
    m_Texts.emplace_back(begin, length);
    return m_Texts.back().c_str();
}

bool ShaderTextLexer::ReadLineDirective()
{
    long long line = 0;
    int digits = 0;
    for (;;) {
        const char c = m_Buffer[m_Position];
        if (c == 0) {
            ReportParseError("EOF in #LINE directive");
            return false;
        }
        ++m_Position;
        if (c == ' ' || c == '\t')
            continue;
        if (!IsDigit(c) || digits == 255)
            break;
        ++digits;
        // A longer number than a line counter holds keeps the largest one.
        line = line * 10 + (c - '0');
        if (line > INT_MAX)
            line = INT_MAX;
    }
    m_Line = static_cast<int>(line);
    return true;
}

bool ShaderTextLexer::ReadMessageDirective(bool warning)
{
    const char* notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    while (m_Buffer[m_Position] == ' ' || m_Buffer[m_Position] == '\t')
        ++m_Position;
    const size_t begin = m_Position;
    size_t end = begin;
    while (m_Buffer[end] != 0 && m_Buffer[end] != '\n' && m_Buffer[end] != '\r')
        ++end;
    if (end == begin || m_Buffer[end] == 0) {
        ReportParseError(notTerminated);
        return false;
    }
    if (m_Errors)
        m_Errors->AddError(std::string(m_Buffer.data() + begin, end - begin), m_Line, warning, 0);
    // The line break that ends the directive is consumed without being counted.
    m_Position = end + 1;
    return true;
}

bool ShaderTextLexer::SkipBlockComment()
{
    size_t depth = 1;
    for (;;) {
        const char c = m_Buffer[m_Position];
        if (c == 0) {
            ReportParseError("Block comment not closed (EOF in comment)");
            return false;
        }
        const char next = m_Buffer[m_Position + 1];
        if (c == '/' && next == '*') {
            ++depth;
            m_Position += 2;
        } else if (c == '*' && next == '/') {
            m_Position += 2;
            if (--depth == 0)
                return true;
        } else if (c == '\n') {
            NextLine();
            ++m_Position;
        } else if (c == '\r') {
            NextLine();
            m_Position += next == '\n' ? 2 : 1;
        } else {
            ++m_Position;
        }
    }
}

int ShaderTextLexer::ScanColorMaterial(ShaderTextValue& value)
{
    // Only its two words count; every other byte, line breaks included, is passed over uncounted.
    while (m_Buffer[m_Position] != 0) {
        Match match;
        if (MatchKeyword(match)) {
            m_Position += match.length;
            m_Condition = static_cast<Condition>(match.enter);
            value.code = match.value;
            return match.token;
        }
        ++m_Position;
    }
    return 0;
}

int ShaderTextLexer::Scan(ShaderTextValue& value)
{
    for (;;) {
        if (m_Condition == LexColorMaterial)
            return ScanColorMaterial(value);
        const char* at = m_Buffer.data() + m_Position;
        if (*at == 0)
            return 0;

        // Longest match; among equally long ones the earlier rule wins, in this order.
        enum Rule
        {
            kKeyword,
            kColorMask,
            kBracketName,
            kNumber,
            kLineDirective,
            kWarningDirective,
            kErrorDirective,
            kIdentifier,
            kString,
            kBlank,
            kLineComment,
            kLineBreak,
            kBlockComment,
            kCharacter,
        };
        Match keyword;
        MatchKeyword(keyword);
        Rule rule = kCharacter;
        size_t best = 1;
        auto consider = [&](Rule candidate, size_t length) {
            if (length > best || (length == best && candidate < rule)) {
                best = length;
                rule = candidate;
            }
        };
        if (keyword.length)
            consider(kKeyword, keyword.length);
        int mask = 0;
        if (m_Condition == LexColorMask)
            consider(kColorMask, MatchColorMask(mask));
        consider(kBracketName, MatchBracketName());
        consider(kNumber, MatchNumber());
        if (*at == '#') {
            if (MatchesWord("#line"))
                consider(kLineDirective, 5);
            if (MatchesWord("#warning"))
                consider(kWarningDirective, 8);
            if (MatchesWord("#error"))
                consider(kErrorDirective, 6);
        }
        consider(kIdentifier, MatchIdentifier());
        consider(kString, MatchString());
        if (*at == ' ' || *at == '\t')
            consider(kBlank, 1);
        if (at[0] == '/' && at[1] == '/') {
            size_t length = 2;
            while (at[length] != 0 && at[length] != '\n' && at[length] != '\r')
                ++length;
            consider(kLineComment, length);
        }
        consider(kLineBreak, MatchLineBreak());
        if (at[0] == '/' && at[1] == '*')
            consider(kBlockComment, 2);

        m_Position += best;
        switch (rule) {
        case kKeyword:
            if (keyword.enter != kStay)
                m_Condition = static_cast<Condition>(keyword.enter);
            value.code = keyword.value;
            return keyword.token;
        case kColorMask:
            m_Condition = LexGeneral;
            value.code = mask;
            return TOK_COLORMASKVALUE;
        case kBracketName:
            value.text = KeepText(at + 1, best - 2);
            return TOK_BRACKETNAME;
        case kNumber:
            m_Position -= best;
            value.number = NumberValue(best);
            m_Position += best;
            return TOK_NUMBER;
        case kLineDirective:
            if (!ReadLineDirective())
                return 0;
            continue;
        case kWarningDirective:
        case kErrorDirective:
            if (!ReadMessageDirective(rule == kWarningDirective))
                return 0;
            continue;
        case kIdentifier:
            value.text = KeepText(at, best);
            return TOK_IDENTIFIER;
        case kString:
            for (size_t i = 1; i + 1 < best; ++i)
                if (at[i] == '\n')
                    NextLine();
            value.text = KeepText(at + 1, best - 2);
            return TOK_STRING;
        case kBlank:
        case kLineComment:
            continue;
        case kLineBreak:
            NextLine();
            continue;
        case kBlockComment:
            if (!SkipBlockComment())
                return 0;
            continue;
        case kCharacter:
            if (*at == '}' && (m_Condition == LexTexture || m_Condition == LexFog || m_Condition == LexStencil))
                m_Condition = LexGeneral;
            return static_cast<unsigned char>(*at);
        }
    }
}
