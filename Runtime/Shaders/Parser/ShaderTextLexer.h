#pragma once

// The scanner of shader text: turns one text into tokens for the parser, counts lines for error reports and
// handles comments and the "#line", "#warning" and "#error" directives. All its state is in the object, so
// parses on several threads do not meet.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class ShaderErrors;

// One value slot of the parser's stack: a token's value or an action's result. Pointer-sized.
struct StateValue;
struct StateColor;
union ShaderTextValue {
    int code;
    float number;
    const char* text;
    StateValue* value;
    StateColor* color;
    float* vector;
};

class ShaderTextLexer
{
public:
    // Start conditions: which words are keywords depends on them, and keywords switch them.
    enum Condition
    {
        LexGeneral,
        LexTexture,
        LexFog,
        LexColorMaterial,
        LexStencil,
        LexTexGen,
        LexChannel,
        LexCompare,
        LexColorMask,
    };

    explicit ShaderTextLexer(ShaderErrors* errors) : m_Errors(errors) {}

    // Copies the text (a zero byte ends it), starts at line 1 in LexGeneral. False (reported) when the copy
    // cannot be made.
    bool SetInput(const char* bytes, size_t length);
    // The next token code, 0 at the end of the input or after a lexical error; sets the value.
    int NextToken(ShaderTextValue& value);
    // Frees the text and every token text handed out.
    void Destroy();

    int GetLine() const { return m_Line; }
    Condition GetCondition() const { return m_Condition; }

    // "Parse error: <message>" as an error at the current line.
    void ReportParseError(const char* message);

private:
    struct Match
    {
        size_t length = 0;
        int token = 0;
        int value = 0;
        int enter = -1;
    };

    // A "#line" may set the counter to the largest int; counting stops there instead of overflowing.
    void NextLine() { m_Line += m_Line < 2147483647 ? 1 : 0; }
    int Scan(ShaderTextValue& value);
    bool MatchKeyword(Match& match) const;
    size_t MatchColorMask(int& mask) const;
    size_t MatchBracketName() const;
    size_t MatchNumber() const;
    size_t MatchIdentifier() const;
    size_t MatchString() const;
    size_t MatchLineBreak() const;
    bool MatchesWord(const char* word) const;
    const char* KeepText(const char* begin, size_t length);
    float NumberValue(size_t length) const;
    bool ReadLineDirective();
    bool ReadMessageDirective(bool warning);
    bool SkipBlockComment();
    int ScanColorMaterial(ShaderTextValue& value);

    ShaderErrors* m_Errors;
    std::vector<char> m_Buffer;
    size_t m_Position = 0;
    int m_Line = 1;
    Condition m_Condition = LexGeneral;
    // Token texts live until the parse ends; the actions copy what they keep.
    std::deque<std::string> m_Texts;
};
