/* The grammar of shader text: an LALR(1) parser generated at build time. Actions work on the parse context. */
%define api.pure full
%define api.prefix {ShaderText}
%define api.token.prefix {TOK_}
%define api.value.type {union ShaderTextValue}
%define parse.error simple
%param {ShaderParseContext& ctx}

%code requires {
#include "Runtime/Shaders/Parser/ShaderTextLexer.h"
struct ShaderParseContext;
}

%code {
#include "Runtime/Shaders/Parser/ShaderTextContext.h"
#include "Runtime/Shaders/ShaderChannelLookup.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <cstdlib>

// Both stacks start with 200 entries in the parser's frame and stop growing at 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
// Grown stacks belong to the parse, so they are freed however the parse ends.
#define YYSTACK_ALLOC(Size) ctx.AllocateParserStack(Size)
#define YYSTACK_ALLOC_MAXIMUM (static_cast<size_t>(YYMAXDEPTH) * 64)
#define SHADERTEXTSTYPE_IS_TRIVIAL 1

static int ShaderTextlex(ShaderTextValue* value, ShaderParseContext& ctx)
{
    return ctx.lexer.NextToken(*value);
}

static void ShaderTexterror(ShaderParseContext& ctx, const char* message)
{
    ctx.lexer.ReportParseError(message);
}

static unsigned int CombinerWord(int scale, int first, int operation, int second)
{
    return static_cast<unsigned int>(scale) << 24 | (static_cast<unsigned int>(first) & 0xFF) << 16 |
           (static_cast<unsigned int>(operation) & 0xFF) << 8 | (static_cast<unsigned int>(second) & 0xFF);
}
}

%token SHADER PROPERTIES RANGE BIND BINDCHANNELS TAGS LOD SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token ON OFF SEPARATESPECULAR OFFSET NAME ZWRITE ZTEST ALPHATEST FOG STENCIL
%token <code> COLORMASK
%token ALPHATOMASK CULL
%token <code> CULLMODE
%token MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS BLEND BLENDOP
%token <code> BLENDFACTOR BLENDOPVALUE
%token COLORMATERIAL COLOR LIGHTING PASS GRABPASS USEPASS PROGRAM SUBPROGRAM GPUPROGRAMID SETTEXTURE
%token <code> TEXDIM
%token FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER GPUPROGRAMINDEX
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token CONSTANTCOLOR COMBINE
%token <code> COMBINERSOURCE
%token ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token <code> TEXGENMODE
%token MODE DENSITY
%token <code> FOGMODE COLORMATERIALMODE
%token REF READMASK WRITEMASK COMP STENCILPASS STENCILFAIL STENCILZFAIL COMPFRONT PASSFRONT FAILFRONT ZFAILFRONT
%token COMPBACK PASSBACK FAILBACK ZFAILBACK
%token <code> COMPAREFUNC STENCILOP CHANNEL COLORMASKVALUE
%token <text> BRACKETNAME
%token <number> NUMBER
%token <text> IDENTIFIER STRING

%type <value> FloatOrProperty BlendFactorOrProperty BlendOpOrProperty ColorMaskOrProperty CompareOrProperty
%type <value> StencilOpOrProperty CullOrProperty SwitchOrProperty
%type <color> ColorOrProperty
%type <vector> NumberVector
%type <code> Switch Combiner CombinerSource CombinerScale CombinerOp

%start ShaderFile

%%

ShaderFile
    : SHADER STRING { ctx.SetShaderName($2); } '{' OptProperties ShaderBody '}'
    ;

ShaderBody
    : %empty
    | ShaderBody CategoryBlock
    | ShaderBody SubShaderBlock
    | ShaderBody FallbackCommand
    | ShaderBody CUSTOMEDITOR STRING { ctx.form->customEditorName = $3; }
    ;

CategoryBlock
    : CATEGORY '{' { ctx.PushState(); } StateCommands ShaderBody '}' { ctx.PopState(); }
    ;

SubShaderBlock
    : SUBSHADER '{' { ctx.BeginSubShader(); } PassList '}' { ctx.EndSubShader(); }
    ;

FallbackCommand
    : FALLBACK STRING { ctx.form->fallbackName = $2; }
    | FALLBACK STRING ',' NUMBER { ctx.form->fallbackName = $2; }
    | FALLBACK OFF { ctx.form->fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING { ctx.form->dependencies.emplace_back($2, $4); }
    ;

PassList
    : StateCommands PassBlock
    | PassList StateCommands PassBlock
    ;

PassBlock
    : PASS '{' { ctx.BeginPass(); } StateCommands TextureStages '}' { ctx.EndPass(); }
    | GRABPASS '{' GrabPassBody '}' { ctx.EndGrabPass(); }
    | USEPASS STRING { ctx.AddUsePass($2); }
    ;

GrabPassBody
    : %empty { ctx.grabPass = std::make_unique<GrabPassDecl>(); }
    | GrabPassBody TAGS '{' TagList '}' { ctx.ApplyTags(ctx.grabPass->tags); }
    | GrabPassBody NAME STRING { ctx.grabPass->name = $3; ToUpperASCII(ctx.grabPass->name); }
    | GrabPassBody STRING { ctx.grabPass->textureName = $2; }
    ;

OptProperties
    : %empty
    | PROPERTIES '{' PropertyList '}'
    ;

PropertyList
    : %empty
    | PropertyList Property
    ;

PropertyHead
    : Attributes IDENTIFIER '(' STRING ',' { ctx.BeginProperty($2, $4); }
    ;

Property
    : PropertyHead COLOR ')' '=' NumberVector { ctx.AddProperty(ShaderPropertyDecl::kColor, $5); }
    | PropertyHead FLOAT ')' '=' NumberVector { ctx.AddProperty(ShaderPropertyDecl::kVector, $5); }
    | PropertyHead VECTOR ')' '=' NumberVector { ctx.AddProperty(ShaderPropertyDecl::kVector, $5); }
    | PropertyHead FLOAT ')' '=' NUMBER
        { const float values[4] = {$5, 0, 0, 0}; ctx.AddProperty(ShaderPropertyDecl::kFloat, values); }
    | PropertyHead RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        { const float values[4] = {$10, $4, $6, 0}; ctx.AddProperty(ShaderPropertyDecl::kRange, values); }
    | PropertyHead TEXDIM ')' '=' STRING { ctx.AddTextureProperty($2, $5); }
    | PropertyHead TEXDIM ')' '=' STRING '{' TextureOptions '}' { ctx.AddTextureProperty($2, $5); }
    ;

Attributes
    : %empty { ctx.attributes.clear(); }
    | Attributes BRACKETNAME { ctx.attributes.emplace_back($2); }
    ;

ChannelBindings
    : BIND STRING ',' CHANNEL { ctx.bindings.clear(); ctx.AddBinding($2, $4); }
    | ChannelBindings BIND STRING ',' CHANNEL { ctx.AddBinding($3, $5); }
    ;

TagList
    : %empty { ctx.tags.clear(); }
    | TagList IDENTIFIER '=' IDENTIFIER { ctx.tags.emplace_back($2, $4); }
    | TagList STRING '=' STRING { ctx.tags.emplace_back($2, $4); }
    ;

StateCommands
    : %empty
    | StateCommands StateCommand
    ;

StateCommand
    : LOD NUMBER { ctx.Top().lod = TruncateToInt($2); }
    | NAME STRING { ctx.Top().name = $2; ToUpperASCII(ctx.Top().name); }
    | TAGS '{' TagList '}' { ctx.ApplyTags(ctx.Top().tags); }
    | BINDCHANNELS '{' ChannelBindings '}' { ctx.ApplyBindings(); }
    | MATERIAL '{' { ctx.PushState(); } MaterialCommands '}' { ctx.EndMaterialBlock(); }
    | FOG '{' { ctx.PushState(); } FogCommands '}' { ctx.EndFogBlock(); }
    | COLOR ColorOrProperty { ctx.Top().constantColor = *$2; }
    | LIGHTING Switch { ctx.Top().lighting = $2 != 0; }
    | ALPHATOMASK SwitchOrProperty { ctx.Top().alphaToMask = *$2; }
    | ZTEST CompareOrProperty { ctx.Top().zTest = *$2; }
    | ZTEST ON { ctx.Top().zTest = StateValue::Fixed(kFuncLEqual); }
    | ZTEST OFF { ctx.Top().zTest = StateValue::Fixed(kFuncDisabled); }
    | ZWRITE SwitchOrProperty { ctx.Top().zWrite = *$2; }
    | COLORMATERIAL COLORMATERIALMODE { ctx.Top().colorMaterial = $2; }
    | COLORMASK ColorMaskOrProperty { ctx.Top().colorMask = *$2; }
    | ALPHATEST CompareOrProperty FloatOrProperty
        { ctx.Top().alphaTestCompare = TruncateToInt($2->val); ctx.Top().alphaTestReference = *$3; }
    | ALPHATEST ON FloatOrProperty { ctx.Top().alphaTestCompare = kFuncLEqual; ctx.Top().alphaTestReference = *$3; }
    | ALPHATEST OFF { ctx.Top().alphaTestCompare = kFuncDisabled; }
    | CULL CullOrProperty { ctx.Top().culling = *$2; }
    | CULL OFF { ctx.Top().culling = StateValue::Fixed(kCullOff); }
    | BLEND BlendFactorOrProperty BlendFactorOrProperty ',' BlendFactorOrProperty BlendFactorOrProperty
        {
            ctx.Top().srcBlend = *$2;
            ctx.Top().destBlend = *$3;
            ctx.Top().srcBlendAlpha = *$5;
            ctx.Top().destBlendAlpha = *$6;
        }
    | BLEND BlendFactorOrProperty BlendFactorOrProperty
        {
            ctx.Top().srcBlend = ctx.Top().srcBlendAlpha = *$2;
            ctx.Top().destBlend = ctx.Top().destBlendAlpha = *$3;
        }
    | BLEND OFF
        {
            ctx.Top().srcBlend = ctx.Top().srcBlendAlpha = StateValue::Fixed(kBlendOne);
            ctx.Top().destBlend = ctx.Top().destBlendAlpha = StateValue::Fixed(kBlendZero);
        }
    | BLENDOP BlendOpOrProperty ',' BlendOpOrProperty { ctx.Top().blendOp = *$2; ctx.Top().blendOpAlpha = *$4; }
    | BLENDOP BlendOpOrProperty { ctx.Top().blendOp = ctx.Top().blendOpAlpha = *$2; }
    | STENCIL '{' { ctx.PushState(); } StencilCommands '}' { ctx.EndStencilBlock(); }
    | SEPARATESPECULAR Switch { ctx.Top().separateSpecular = $2 != 0; }
    | OFFSET FloatOrProperty ',' FloatOrProperty { ctx.Top().offsetFactor = *$2; ctx.Top().offsetUnits = *$4; }
    | GPUPROGRAMID NUMBER { ctx.Top().gpuProgramID = TruncateToInt($2); }
    | PROGRAM STRING '{' ProgramBody '}' { ctx.EndProgram($2); }
    ;

FogCommands
    : %empty
    | FogCommands COLOR ColorOrProperty { ctx.Top().fog.color = *$3; }
    | FogCommands MODE FOGMODE { ctx.Top().fog.mode = $3; }
    | FogCommands DENSITY FloatOrProperty { ctx.Top().fog.density = *$3; }
    | FogCommands RANGE FloatOrProperty ',' FloatOrProperty { ctx.Top().fog.start = *$3; ctx.Top().fog.end = *$5; }
    ;

MaterialCommands
    : %empty
    | MaterialCommands AMBIENT ColorOrProperty { ctx.Top().material.ambient = *$3; }
    | MaterialCommands DIFFUSE ColorOrProperty { ctx.Top().material.diffuse = *$3; }
    | MaterialCommands SPECULAR ColorOrProperty { ctx.Top().material.specular = *$3; }
    | MaterialCommands EMISSION ColorOrProperty { ctx.Top().material.emission = *$3; }
    | MaterialCommands SHININESS FloatOrProperty { ctx.Top().material.shininess = *$3; }
    ;

StencilCommands
    : %empty
    | StencilCommands REF FloatOrProperty { ctx.Top().stencil.ref = *$3; }
    | StencilCommands READMASK FloatOrProperty { ctx.Top().stencil.readMask = *$3; }
    | StencilCommands WRITEMASK FloatOrProperty { ctx.Top().stencil.writeMask = *$3; }
    | StencilCommands COMP CompareOrProperty { ctx.Top().stencil.compare = *$3; }
    | StencilCommands STENCILPASS StencilOpOrProperty { ctx.Top().stencil.pass = *$3; }
    | StencilCommands STENCILFAIL StencilOpOrProperty { ctx.Top().stencil.fail = *$3; }
    | StencilCommands STENCILZFAIL StencilOpOrProperty { ctx.Top().stencil.zFail = *$3; }
    | StencilCommands COMPFRONT CompareOrProperty { ctx.Top().stencil.compareFront = *$3; }
    | StencilCommands PASSFRONT StencilOpOrProperty { ctx.Top().stencil.passFront = *$3; }
    | StencilCommands FAILFRONT StencilOpOrProperty { ctx.Top().stencil.failFront = *$3; }
    | StencilCommands ZFAILFRONT StencilOpOrProperty { ctx.Top().stencil.zFailFront = *$3; }
    | StencilCommands COMPBACK CompareOrProperty { ctx.Top().stencil.compareBack = *$3; }
    | StencilCommands PASSBACK StencilOpOrProperty { ctx.Top().stencil.passBack = *$3; }
    | StencilCommands FAILBACK StencilOpOrProperty { ctx.Top().stencil.failBack = *$3; }
    | StencilCommands ZFAILBACK StencilOpOrProperty { ctx.Top().stencil.zFailBack = *$3; }
    ;

TextureStages
    : %empty
    | TextureStages TextureStage
    ;

TextureStageHead
    : SETTEXTURE BRACKETNAME { ctx.BeginTextureStage($2); }
    ;

TextureStage
    : TextureStageHead { ctx.EndTextureStage(); }
    | TextureStageHead '{' TextureStageCommands '}' { ctx.EndTextureStage(); }
    ;

TextureStageCommands
    : %empty
    | TextureStageCommands CONSTANTCOLOR ColorOrProperty
        { ctx.stage.constantColor = *$3; ctx.stage.hasConstantColor = true; }
    | TextureStageCommands COMBINE Combiner
        { ctx.SetCombiners(static_cast<unsigned int>($3), static_cast<unsigned int>($3)); }
    | TextureStageCommands COMBINE Combiner ',' Combiner
        { ctx.SetCombiners(static_cast<unsigned int>($3), static_cast<unsigned int>($5) | 0x00040004u); }
    | TextureStageCommands MATRIX BRACKETNAME { ctx.SetTextureMatrix($3); }
    ;

ProgramBody
    : %empty { ctx.program = std::make_unique<ProgramDecl>(); }
    | ProgramBody SUBPROGRAM STRING '{' { ctx.BeginSubProgram($3); } SubProgramBody '}' { ctx.EndSubProgram(); }
    | ProgramBody SUBPROGRAM '{' { ctx.BeginSubProgram(nullptr); } SubProgramBody '}' { ctx.EndSubProgram(); }
    ;

SubProgramBody
    : %empty
    | SubProgramBody SubProgramStatement
    ;

SubProgramStatement
    : STRING { if (ctx.subProgram) ctx.subProgram->code = $1; }
    | GPUPROGRAMINDEX NUMBER { if (ctx.subProgram) ctx.subProgram->compiledProgramIndex = TruncateToInt($2); }
    | BIND STRING CHANNEL { if (ctx.subProgram) ctx.subProgram->bindings.Bind(LookupShaderChannel($2), $3); }
    | FLOAT NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kFloat, TruncateToInt($2), 1); }
    | VECTOR NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kFloat, TruncateToInt($2), 4); }
    | VECTOR NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kFloat, TruncateToInt($2), TruncateToInt($4)); }
    | SCALARINT NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kInt, TruncateToInt($2), 1); }
    | VECTORINT NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kInt, TruncateToInt($2), TruncateToInt($4)); }
    | SCALARBOOL NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kBool, TruncateToInt($2), 1); }
    | VECTORBOOL NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kBool, TruncateToInt($2), TruncateToInt($4)); }
    | SCALARHALF NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kHalf, TruncateToInt($2), 1); }
    | VECTORHALF NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kHalf, TruncateToInt($2), TruncateToInt($4)); }
    | SCALARSHORT NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kShort, TruncateToInt($2), 1); }
    | VECTORSHORT NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddValue($3, ShaderSubProgram::kShort, TruncateToInt($2), TruncateToInt($4)); }
    | MATRIX NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddMatrix($3, ShaderSubProgram::kFloat, TruncateToInt($2), 4); }
    | MATRIX NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddMatrix($3, ShaderSubProgram::kFloat, TruncateToInt($2), TruncateToInt($4)); }
    | MATRIXHALF NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->AddMatrix($3, ShaderSubProgram::kHalf, TruncateToInt($2), 4); }
    | MATRIXHALF NUMBER BRACKETNAME NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddMatrix($3, ShaderSubProgram::kHalf, TruncateToInt($2), TruncateToInt($4)); }
    | SETTEXTURE NUMBER BRACKETNAME TEXDIM NUMBER
        { ctx.AddSubProgramTexture(TruncateToInt($2), $3, $4, TruncateToInt($5)); }
    | SETTEXTURE NUMBER BRACKETNAME TEXDIM
        { ctx.AddSubProgramTexture(TruncateToInt($2), $3, $4, TruncateToInt($2)); }
    | SETTEXTURE BRACKETNAME TEXDIM { ctx.AddSubProgramTexture(-1, $2, $3, -1); }
    | KEYWORDS '{' KeywordList '}'
    | CONSTBUFFER STRING NUMBER
        { if (ctx.subProgram) ctx.subProgram->constantBuffers.push_back({$2, TruncateToInt($3), {}, {}}); }
    | BINDCB STRING NUMBER
        { if (ctx.subProgram) ctx.subProgram->constantBufferBindings.push_back({$2, TruncateToInt($3)}); }
    | SETBUFFER NUMBER BRACKETNAME { if (ctx.subProgram) ctx.subProgram->buffers.push_back({$3, TruncateToInt($2)}); }
    ;

KeywordList
    : %empty { if (ctx.subProgram) ctx.subProgram->keywords.reset(); }
    | KeywordList STRING { if (ctx.subProgram) ctx.subProgram->keywords.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate($2))); }
    ;

TextureOptions
    : %empty
    | TextureOptions TEXDIM
    | TextureOptions TEXGEN TEXGENMODE { ctx.Warning("Fixed function TexGen used; it doesn't do anything now"); }
    | TextureOptions MATRIX BRACKETNAME { ctx.TextureMatrixWarning($3); }
    | TextureOptions LIGHTMAPMODE
    ;

Combiner
    : CombinerSource CombinerOp CombinerSource CombinerScale { $$ = static_cast<int>(CombinerWord($4, $1, $2, $3)); }
    | CombinerSource CombinerScale { $$ = static_cast<int>(CombinerWord($2, $1, 0, 0)); }
    | CombinerSource '*' CombinerSource CombinerScale { $$ = static_cast<int>(CombinerWord($4, $1, 1, $3)); }
    | CombinerSource '*' CombinerSource '+' CombinerSource CombinerScale
        { $$ = static_cast<int>(CombinerWord($6, $1, 0xA0 + $3, $5)); }
    | CombinerSource '*' CombinerSource '+' '-' CombinerSource CombinerScale
        {
            ctx.Warning("Support for SetTexture combiner *+- has been removed");
            $$ = static_cast<int>(CombinerWord($7, $1, 0xA0 + $3, $6));
        }
    | CombinerSource '*' CombinerSource '-' CombinerSource CombinerScale
        {
            ctx.Warning("Support for SetTexture combiner *- has been removed");
            $$ = static_cast<int>(CombinerWord($6, $1, 0xA0 + $3, $5));
        }
    ;

CombinerSource
    : ONE '-' COMBINERSOURCE { $$ = $3 + 8; }
    | COMBINERSOURCE { $$ = $1; }
    ;

CombinerScale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

CombinerOp
    : '+' { $$ = 2; }
    | '+' '-' { ctx.Warning("Support for SetTexture combiner +- has been removed"); $$ = 2; }
    | '-' { $$ = 4; }
    | DOT3 { ctx.Warning("Support for SetTexture combiner dot3 has been removed"); $$ = 2; }
    | DOT3RGBA { ctx.Warning("Support for SetTexture combiner dot3rgba has been removed"); $$ = 2; }
    | LERP '(' COMBINERSOURCE ')' { $$ = 0x80 + $3; }
    ;

FloatOrProperty
    : NUMBER { $$ = ctx.Value($1); }
    | BRACKETNAME { $$ = ctx.Property($1); }
    ;

BlendFactorOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | BLENDFACTOR { $$ = ctx.Value(static_cast<float>($1)); }
    ;

BlendOpOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | BLENDOPVALUE { $$ = ctx.Value(static_cast<float>($1)); }
    ;

ColorMaskOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | COLORMASKVALUE { $$ = ctx.Value(static_cast<float>($1)); }
    | OFF { $$ = ctx.Value(0); }
    ;

CompareOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | COMPAREFUNC { $$ = ctx.Value(static_cast<float>($1)); }
    ;

StencilOpOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | STENCILOP { $$ = ctx.Value(static_cast<float>($1)); }
    ;

CullOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | CULLMODE { $$ = ctx.Value(static_cast<float>($1)); }
    ;

SwitchOrProperty
    : BRACKETNAME { $$ = ctx.Property($1); }
    | ON { $$ = ctx.Value(1); }
    | OFF { $$ = ctx.Value(0); }
    ;

Switch
    : ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

ColorOrProperty
    : '(' FloatOrProperty ',' FloatOrProperty ',' FloatOrProperty ',' FloatOrProperty ')'
        { $$ = ctx.Color($2, $4, $6, $8); }
    | '(' FloatOrProperty ',' FloatOrProperty ',' FloatOrProperty ')' { $$ = ctx.Color($2, $4, $6, nullptr); }
    | BRACKETNAME { $$ = ctx.ColorProperty($1); }
    ;

NumberVector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ctx.Vector($2, $4, $6, $8); }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ctx.Vector($2, $4, $6, 1); }
    ;

%%
