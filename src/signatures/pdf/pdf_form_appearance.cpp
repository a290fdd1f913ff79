/*
 * Writes the appearance stream of a form field's widget as PDF text, drawing text, choice and
 * button fields each in their own way. drawnAppearance takes the box from /Rect and /MK, draws
 * background and border, and picks a font whose codes hold the text: the form's own, else
 * Helvetica. encoded turns the text into that font's bytes, singleLine or multiline turn those
 * into operators, and streamText wraps the result with the one font it uses. Where something
 * cannot be drawn, a reason comes back instead of a stream.
 */
#include "signatures/pdf/pdf_form_appearance.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "signatures/pdf/pdf_form_redrawing.h"

namespace velmora::form_redrawing {

namespace {

// WinAnsiEncoding: each code with its character, its glyph's name and Helvetica's width of it (thousandths
// of the font size; the metrics of the standard Helvetica, from the URW Nimbus Sans AFM).
struct WinAnsiGlyph {
    unsigned char code;
    char16_t unicode;
    // Without the slash of a PDF name, which callers remove before they compare.
    const char* name;
    int width;
};
// Searched from the front, so the order counts where a name stands twice: "space" gives U+0020 and
// "hyphen" U+002D, not the characters of 0xA0 and 0xAD. Codes missing here, such as 0x7F and 0x81,
// have no character.
constexpr WinAnsiGlyph kWinAnsi[] = {
    {0x20, 0x0020, "space", 278},
    {0x21, 0x0021, "exclam", 278},
    {0x22, 0x0022, "quotedbl", 355},
    {0x23, 0x0023, "numbersign", 556},
    {0x24, 0x0024, "dollar", 556},
    {0x25, 0x0025, "percent", 889},
    {0x26, 0x0026, "ampersand", 667},
    {0x27, 0x0027, "quotesingle", 191},
    {0x28, 0x0028, "parenleft", 333},
    {0x29, 0x0029, "parenright", 333},
    {0x2A, 0x002A, "asterisk", 389},
    {0x2B, 0x002B, "plus", 584},
    {0x2C, 0x002C, "comma", 278},
    {0x2D, 0x002D, "hyphen", 333},
    {0x2E, 0x002E, "period", 278},
    {0x2F, 0x002F, "slash", 278},
    {0x30, 0x0030, "zero", 556},
    {0x31, 0x0031, "one", 556},
    {0x32, 0x0032, "two", 556},
    {0x33, 0x0033, "three", 556},
    {0x34, 0x0034, "four", 556},
    {0x35, 0x0035, "five", 556},
    {0x36, 0x0036, "six", 556},
    {0x37, 0x0037, "seven", 556},
    {0x38, 0x0038, "eight", 556},
    {0x39, 0x0039, "nine", 556},
    {0x3A, 0x003A, "colon", 278},
    {0x3B, 0x003B, "semicolon", 278},
    {0x3C, 0x003C, "less", 584},
    {0x3D, 0x003D, "equal", 584},
    {0x3E, 0x003E, "greater", 584},
    {0x3F, 0x003F, "question", 556},
    {0x40, 0x0040, "at", 1015},
    {0x41, 0x0041, "A", 667},
    {0x42, 0x0042, "B", 667},
    {0x43, 0x0043, "C", 722},
    {0x44, 0x0044, "D", 722},
    {0x45, 0x0045, "E", 667},
    {0x46, 0x0046, "F", 611},
    {0x47, 0x0047, "G", 778},
    {0x48, 0x0048, "H", 722},
    {0x49, 0x0049, "I", 278},
    {0x4A, 0x004A, "J", 500},
    {0x4B, 0x004B, "K", 667},
    {0x4C, 0x004C, "L", 556},
    {0x4D, 0x004D, "M", 833},
    {0x4E, 0x004E, "N", 722},
    {0x4F, 0x004F, "O", 778},
    {0x50, 0x0050, "P", 667},
    {0x51, 0x0051, "Q", 778},
    {0x52, 0x0052, "R", 722},
    {0x53, 0x0053, "S", 667},
    {0x54, 0x0054, "T", 611},
    {0x55, 0x0055, "U", 722},
    {0x56, 0x0056, "V", 667},
    {0x57, 0x0057, "W", 944},
    {0x58, 0x0058, "X", 667},
    {0x59, 0x0059, "Y", 667},
    {0x5A, 0x005A, "Z", 611},
    {0x5B, 0x005B, "bracketleft", 278},
    {0x5C, 0x005C, "backslash", 278},
    {0x5D, 0x005D, "bracketright", 278},
    {0x5E, 0x005E, "asciicircum", 469},
    {0x5F, 0x005F, "underscore", 556},
    {0x60, 0x0060, "grave", 333},
    {0x61, 0x0061, "a", 556},
    {0x62, 0x0062, "b", 556},
    {0x63, 0x0063, "c", 500},
    {0x64, 0x0064, "d", 556},
    {0x65, 0x0065, "e", 556},
    {0x66, 0x0066, "f", 278},
    {0x67, 0x0067, "g", 556},
    {0x68, 0x0068, "h", 556},
    {0x69, 0x0069, "i", 222},
    {0x6A, 0x006A, "j", 222},
    {0x6B, 0x006B, "k", 500},
    {0x6C, 0x006C, "l", 222},
    {0x6D, 0x006D, "m", 833},
    {0x6E, 0x006E, "n", 556},
    {0x6F, 0x006F, "o", 556},
    {0x70, 0x0070, "p", 556},
    {0x71, 0x0071, "q", 556},
    {0x72, 0x0072, "r", 333},
    {0x73, 0x0073, "s", 500},
    {0x74, 0x0074, "t", 278},
    {0x75, 0x0075, "u", 556},
    {0x76, 0x0076, "v", 500},
    {0x77, 0x0077, "w", 722},
    {0x78, 0x0078, "x", 500},
    {0x79, 0x0079, "y", 500},
    {0x7A, 0x007A, "z", 500},
    {0x7B, 0x007B, "braceleft", 334},
    {0x7C, 0x007C, "bar", 260},
    {0x7D, 0x007D, "braceright", 334},
    {0x7E, 0x007E, "asciitilde", 584},
    {0x80, 0x20AC, "Euro", 556},
    {0x82, 0x201A, "quotesinglbase", 222},
    {0x83, 0x0192, "florin", 556},
    {0x84, 0x201E, "quotedblbase", 333},
    {0x85, 0x2026, "ellipsis", 1000},
    {0x86, 0x2020, "dagger", 556},
    {0x87, 0x2021, "daggerdbl", 556},
    {0x88, 0x02C6, "circumflex", 333},
    {0x89, 0x2030, "perthousand", 1000},
    {0x8A, 0x0160, "Scaron", 667},
    {0x8B, 0x2039, "guilsinglleft", 333},
    {0x8C, 0x0152, "OE", 1000},
    {0x8E, 0x017D, "Zcaron", 611},
    {0x91, 0x2018, "quoteleft", 222},
    {0x92, 0x2019, "quoteright", 222},
    {0x93, 0x201C, "quotedblleft", 333},
    {0x94, 0x201D, "quotedblright", 333},
    {0x95, 0x2022, "bullet", 350},
    {0x96, 0x2013, "endash", 556},
    {0x97, 0x2014, "emdash", 1000},
    {0x98, 0x02DC, "tilde", 333},
    {0x99, 0x2122, "trademark", 1000},
    {0x9A, 0x0161, "scaron", 500},
    {0x9B, 0x203A, "guilsinglright", 333},
    {0x9C, 0x0153, "oe", 944},
    {0x9E, 0x017E, "zcaron", 500},
    {0x9F, 0x0178, "Ydieresis", 667},
    {0xA0, 0x00A0, "space", 278},
    {0xA1, 0x00A1, "exclamdown", 333},
    {0xA2, 0x00A2, "cent", 556},
    {0xA3, 0x00A3, "sterling", 556},
    {0xA4, 0x00A4, "currency", 556},
    {0xA5, 0x00A5, "yen", 556},
    {0xA6, 0x00A6, "brokenbar", 260},
    {0xA7, 0x00A7, "section", 556},
    {0xA8, 0x00A8, "dieresis", 333},
    {0xA9, 0x00A9, "copyright", 737},
    {0xAA, 0x00AA, "ordfeminine", 370},
    {0xAB, 0x00AB, "guillemotleft", 556},
    {0xAC, 0x00AC, "logicalnot", 584},
    {0xAD, 0x00AD, "hyphen", 333},
    {0xAE, 0x00AE, "registered", 737},
    {0xAF, 0x00AF, "macron", 333},
    {0xB0, 0x00B0, "degree", 400},
    {0xB1, 0x00B1, "plusminus", 584},
    {0xB2, 0x00B2, "twosuperior", 333},
    {0xB3, 0x00B3, "threesuperior", 333},
    {0xB4, 0x00B4, "acute", 333},
    {0xB5, 0x00B5, "mu", 556},
    {0xB6, 0x00B6, "paragraph", 537},
    {0xB7, 0x00B7, "periodcentered", 278},
    {0xB8, 0x00B8, "cedilla", 333},
    {0xB9, 0x00B9, "onesuperior", 333},
    {0xBA, 0x00BA, "ordmasculine", 365},
    {0xBB, 0x00BB, "guillemotright", 556},
    {0xBC, 0x00BC, "onequarter", 834},
    {0xBD, 0x00BD, "onehalf", 834},
    {0xBE, 0x00BE, "threequarters", 834},
    {0xBF, 0x00BF, "questiondown", 611},
    {0xC0, 0x00C0, "Agrave", 667},
    {0xC1, 0x00C1, "Aacute", 667},
    {0xC2, 0x00C2, "Acircumflex", 667},
    {0xC3, 0x00C3, "Atilde", 667},
    {0xC4, 0x00C4, "Adieresis", 667},
    {0xC5, 0x00C5, "Aring", 667},
    {0xC6, 0x00C6, "AE", 1000},
    {0xC7, 0x00C7, "Ccedilla", 722},
    {0xC8, 0x00C8, "Egrave", 667},
    {0xC9, 0x00C9, "Eacute", 667},
    {0xCA, 0x00CA, "Ecircumflex", 667},
    {0xCB, 0x00CB, "Edieresis", 667},
    {0xCC, 0x00CC, "Igrave", 278},
    {0xCD, 0x00CD, "Iacute", 278},
    {0xCE, 0x00CE, "Icircumflex", 278},
    {0xCF, 0x00CF, "Idieresis", 278},
    {0xD0, 0x00D0, "Eth", 722},
    {0xD1, 0x00D1, "Ntilde", 722},
    {0xD2, 0x00D2, "Ograve", 778},
    {0xD3, 0x00D3, "Oacute", 778},
    {0xD4, 0x00D4, "Ocircumflex", 778},
    {0xD5, 0x00D5, "Otilde", 778},
    {0xD6, 0x00D6, "Odieresis", 778},
    {0xD7, 0x00D7, "multiply", 584},
    {0xD8, 0x00D8, "Oslash", 778},
    {0xD9, 0x00D9, "Ugrave", 722},
    {0xDA, 0x00DA, "Uacute", 722},
    {0xDB, 0x00DB, "Ucircumflex", 722},
    {0xDC, 0x00DC, "Udieresis", 722},
    {0xDD, 0x00DD, "Yacute", 667},
    {0xDE, 0x00DE, "Thorn", 667},
    {0xDF, 0x00DF, "germandbls", 611},
    {0xE0, 0x00E0, "agrave", 556},
    {0xE1, 0x00E1, "aacute", 556},
    {0xE2, 0x00E2, "acircumflex", 556},
    {0xE3, 0x00E3, "atilde", 556},
    {0xE4, 0x00E4, "adieresis", 556},
    {0xE5, 0x00E5, "aring", 556},
    {0xE6, 0x00E6, "ae", 889},
    {0xE7, 0x00E7, "ccedilla", 500},
    {0xE8, 0x00E8, "egrave", 556},
    {0xE9, 0x00E9, "eacute", 556},
    {0xEA, 0x00EA, "ecircumflex", 556},
    {0xEB, 0x00EB, "edieresis", 556},
    {0xEC, 0x00EC, "igrave", 278},
    {0xED, 0x00ED, "iacute", 278},
    {0xEE, 0x00EE, "icircumflex", 278},
    {0xEF, 0x00EF, "idieresis", 278},
    {0xF0, 0x00F0, "eth", 556},
    {0xF1, 0x00F1, "ntilde", 556},
    {0xF2, 0x00F2, "ograve", 556},
    {0xF3, 0x00F3, "oacute", 556},
    {0xF4, 0x00F4, "ocircumflex", 556},
    {0xF5, 0x00F5, "otilde", 556},
    {0xF6, 0x00F6, "odieresis", 556},
    {0xF7, 0x00F7, "divide", 584},
    {0xF8, 0x00F8, "oslash", 611},
    {0xF9, 0x00F9, "ugrave", 556},
    {0xFA, 0x00FA, "uacute", 556},
    {0xFB, 0x00FB, "ucircumflex", 556},
    {0xFC, 0x00FC, "udieresis", 556},
    {0xFD, 0x00FD, "yacute", 500},
    {0xFE, 0x00FE, "thorn", 556},
    {0xFF, 0x00FF, "ydieresis", 500},
};

// ZapfDingbats' widths of its codes 32 to 126, as Helvetica's above.
constexpr int kZapfWidths[] = {278, 974, 961, 974, 980, 719, 789, 790, 791, 690, 960, 939, 549, 855, 911, 933,
                               911, 945, 974, 755, 846, 762, 761, 571, 677, 763, 760, 759, 754, 494, 552, 537,
                               577, 692, 786, 788, 788, 790, 793, 794, 816, 823, 789, 841, 823, 833, 816, 831,
                               923, 744, 723, 749, 790, 792, 695, 776, 768, 792, 759, 707, 708, 682, 701, 826,
                               815, 789, 789, 707, 687, 696, 689, 786, 787, 713, 791, 785, 791, 873, 761, 762,
                               762, 759, 759, 892, 892, 788, 784, 438, 138, 277, 415, 392, 392, 668, 668};

// What StandardEncoding and PDFDocEncoding give codes where they differ from ASCII and Latin-1.
struct Code {
    unsigned char code;
    char16_t unicode;
};
// Laid over plain ASCII by tableOf, so only the differences are listed. 0x27 becomes a curly quote
// here, which leaves the straight apostrophe to be found at 0xA9. Codes above 0x7E that are not
// listed have no character.
constexpr Code kStandard[] = {
    {0x27, 0x2019}, {0x60, 0x2018}, {0xA1, 0x00A1}, {0xA2, 0x00A2}, {0xA3, 0x00A3}, {0xA4, 0x2044},
    {0xA5, 0x00A5}, {0xA6, 0x0192}, {0xA7, 0x00A7}, {0xA8, 0x00A4}, {0xA9, 0x0027}, {0xAA, 0x201C},
    {0xAB, 0x00AB}, {0xAC, 0x2039}, {0xAD, 0x203A}, {0xAE, 0xFB01}, {0xAF, 0xFB02}, {0xB1, 0x2013},
    {0xB2, 0x2020}, {0xB3, 0x2021}, {0xB4, 0x00B7}, {0xB6, 0x00B6}, {0xB7, 0x2022}, {0xB8, 0x201A},
    {0xB9, 0x201E}, {0xBA, 0x201D}, {0xBB, 0x00BB}, {0xBC, 0x2026}, {0xBD, 0x2030}, {0xBF, 0x00BF},
    {0xC1, 0x0060}, {0xC2, 0x00B4}, {0xC3, 0x02C6}, {0xC4, 0x02DC}, {0xC5, 0x00AF}, {0xC6, 0x02D8},
    {0xC7, 0x02D9}, {0xC8, 0x00A8}, {0xCA, 0x02DA}, {0xCB, 0x00B8}, {0xCD, 0x02DD}, {0xCE, 0x02DB},
    {0xCF, 0x02C7}, {0xD0, 0x2014}, {0xE1, 0x00C6}, {0xE3, 0x00AA}, {0xE8, 0x0141}, {0xE9, 0x00D8},
    {0xEA, 0x0152}, {0xEB, 0x00BA}, {0xF1, 0x00E6}, {0xF5, 0x0131}, {0xF8, 0x0142}, {0xF9, 0x00F8},
    {0xFA, 0x0153}, {0xFB, 0x00DF},
};
// The entries below 0x20 serve the reading of strings only: encoded looks for codes from 32 up and
// will not write them.
constexpr Code kPdfDoc[] = {
    {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
    {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026},
    {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039}, {0x89, 0x203A},
    {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D}, {0x8F, 0x2018},
    {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02}, {0x95, 0x0141},
    {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131}, {0x9B, 0x0142},
    {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0xA0, 0x20AC},
};
// Glyph names a font's differences may use beyond WinAnsiEncoding's.
struct NamedGlyph {
    const char* name;
    char16_t unicode;
};
// Searched after kWinAnsi, so a name that stands in both tables takes its character from there.
constexpr NamedGlyph kOtherNames[] = {
    {"fi", 0xFB01},       {"fl", 0xFB02},          {"Lslash", 0x0141},       {"lslash", 0x0142},
    {"dotlessi", 0x0131}, {"minus", 0x2212},       {"fraction", 0x2044},     {"breve", 0x02D8},
    {"caron", 0x02C7},    {"dotaccent", 0x02D9},   {"hungarumlaut", 0x02DD}, {"ogonek", 0x02DB},
    {"ring", 0x02DA},     {"quotesingle", 0x0027}, {"nbspace", 0x00A0},
};

// A simple font's codes as characters (0: none) with their widths in thousandths of the font size.
struct CodeTable {
    std::array<char32_t, 256> unicode{};
    // Left at 0 by tableOf. A table has to pass through helvetica, zapfDingbats or resourceFont
    // before widthOf can measure with it.
    std::array<double, 256> width{};
};

// Fills the characters only. WinAnsiEncoding is listed whole, while the two others start from
// ASCII and have their differences written over it, so the order of the loops matters: the later
// entry wins.
CodeTable tableOf(SimpleEncoding encoding) {
    CodeTable table;
    if (encoding == SimpleEncoding::winAnsi) {
        for (const WinAnsiGlyph& glyph : kWinAnsi) table.unicode[glyph.code] = glyph.unicode;
        return table;
    }
    for (int code = 0x20; code < 0x7F; ++code) table.unicode[size_t(code)] = char32_t(code);
    if (encoding == SimpleEncoding::standard) {
        for (const Code& c : kStandard) table.unicode[c.code] = c.unicode;
    } else {
        // PDFDocEncoding shares these codes with Latin-1 but for 0xAD, which has no character.
        // 0xA0 is left out of the loop and comes from kPdfDoc as the euro sign.
        for (int code = 0xA1; code <= 0xFF; ++code)
            if (code != 0xAD) table.unicode[size_t(code)] = char32_t(code);
        for (const Code& c : kPdfDoc) table.unicode[c.code] = c.unicode;
    }
    return table;
}

// Helvetica's width of a character; that of a blank where Helvetica has no glyph for it.
double helveticaWidth(char32_t unicode) {
    // Finds the width by character, not by code, so it serves fonts of other encodings too. The
    // character 0 of an unused code matches nothing and gets the blank's width.
    for (const WinAnsiGlyph& glyph : kWinAnsi)
        if (glyph.unicode == unicode) return glyph.width;
    return 278;
}

std::optional<char32_t> unicodeOfName(const std::string& name) {
    for (const WinAnsiGlyph& glyph : kWinAnsi)
        if (name == glyph.name) return glyph.unicode;
    for (const NamedGlyph& glyph : kOtherNames)
        if (name == glyph.name) return glyph.unicode;
    // A name of the form "uni" and four hexadecimal digits states its character: "uni20AC" is
    // U+20AC. Other unknown names give nothing, and resourceFont then leaves their code without a
    // character.
    if (name.size() == 7 && name.rfind("uni", 0) == 0) {
        bool ok = false;
        const uint value = QString::fromLatin1(name.substr(3).c_str()).toUInt(&ok, 16);
        if (ok) return char32_t(value);
    }
    return std::nullopt;
}

QString fromCodes(const std::vector<char32_t>& codes) {
    QString text;
    for (char32_t c : codes) text += QString::fromUcs4(&c, 1);
    return text;
}

// The font an appearance draws its text with: its name among the appearance's resources, its value there
// (a reference or a dictionary), its codes.
struct ChosenFont {
    // With its slash, as "/Helv": it is written as it stands both into the resources and before
    // Tf, and the two have to agree.
    std::string name;
    QByteArray value;
    CodeTable codes;
};

// The /Encoding named here has to stay the one helvetica builds its table from, or the bytes
// written would show other characters.
const char* const kHelveticaValue =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
const char* const kZapfValue = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";

ChosenFont helvetica(const std::string& name) {
    ChosenFont font{name, kHelveticaValue, tableOf(SimpleEncoding::winAnsi)};
    // Codes without a character keep the width 0.
    for (int code = 0; code < 256; ++code)
        if (font.codes.unicode[size_t(code)])
            font.codes.width[size_t(code)] = helveticaWidth(font.codes.unicode[size_t(code)]);
    return font;
}

// The codes stand for themselves instead of for the characters their glyphs show, so a caption is
// written through as it is: "3" is code 0x33, drawn with the glyph at that code and measured as
// kZapfWidths[19], 755.
ChosenFont zapfDingbats() {
    ChosenFont font{"/ZaDb", kZapfValue, {}};
    for (int code = 32; code < 127; ++code) {
        font.codes.unicode[size_t(code)] = char32_t(code);
        font.codes.width[size_t(code)] = kZapfWidths[code - 32];
    }
    return font;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The form's font `name` (with its slash) from `resources` as a simple font whose codes are known; none
// where it is missing or is another kind of font.
std::optional<ChosenFont> resourceFont(QPDFObjectHandle resources, const std::string& name) {
    if (!resources.isDictionary()) return std::nullopt;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) return std::nullopt;
    QPDFObjectHandle font = fonts.getKey(name);
    if (!font.isDictionary()) return std::nullopt;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    // Simple fonts only: the codes of a composite font can take more than one byte and would not
    // fit a table of 256.
    if (!subtype.isName() || (subtype.getName() != "/Type1" && subtype.getName() != "/TrueType" &&
                              subtype.getName() != "/MMType1"))
        return std::nullopt;
    QPDFObjectHandle base = font.getKey("/BaseFont");
    std::string baseName = base.isName() ? base.getName() : std::string();
    // A subset's tag ("ABCDEF+") aside.
    if (baseName.size() > 8 && baseName[7] == '+') baseName = "/" + baseName.substr(8);
    // Fonts of symbols, whose glyphs do not match the letters of their codes; text written with
    // them would be unreadable.
    if (startsWith(baseName, "/Symbol") || startsWith(baseName, "/ZapfDingbats") ||
        startsWith(baseName, "/Wingdings"))
        return std::nullopt;
    ChosenFont chosen;
    chosen.name = name;
    // A font that is an object of its own is named by reference ("12 0 R"); one written inside the
    // resources has no number to refer to and is written out in full.
    chosen.value = font.isIndirect() ? QByteArray::fromStdString(font.unparse())
                                     : QByteArray::fromStdString(font.unparseResolved());
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    // /Encoding is either a name or a dictionary with /BaseEncoding and /Differences. From here on
    // both forms are one value, null where the font or its dictionary names no base.
    QPDFObjectHandle baseEncoding = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
    // These families may leave /Encoding out and are then read with StandardEncoding. Another font
    // without an encoding is refused, as its codes would be a guess.
    const bool standard14 = startsWith(baseName, "/Helvetica") || startsWith(baseName, "/Times") ||
                            startsWith(baseName, "/Courier") || startsWith(baseName, "/Arial");
    if (baseEncoding.isName() && baseEncoding.getName() == "/WinAnsiEncoding")
        chosen.codes = tableOf(SimpleEncoding::winAnsi);
    else if (baseEncoding.isName() && baseEncoding.getName() == "/PDFDocEncoding")
        chosen.codes = tableOf(SimpleEncoding::pdfDoc);
    else if ((baseEncoding.isName() && baseEncoding.getName() == "/StandardEncoding") ||
             (baseEncoding.isNull() && (standard14 || encoding.isDictionary())))
        chosen.codes = tableOf(SimpleEncoding::standard);
    else
        return std::nullopt;
    QPDFObjectHandle differences =
        encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle::newNull();
    if (differences.isArray()) {
        // An integer sets the code and each name after it takes the next one: [39 /quotesingle 96
        // /grave /a] sets 39, 96 and 97. Starting at -1 makes names before the first integer count
        // for nothing.
        long long code = -1;
        for (QPDFObjectHandle item : differences.aitems()) {
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName() && code >= 0 && code < 256) {
                const std::optional<char32_t> unicode = unicodeOfName(item.getName().substr(1));
                // An unknown name clears the code: its base character is no longer what the font
                // draws there, so encoded must not pick it.
                chosen.codes.unicode[size_t(code)] = unicode ? *unicode : 0;
                ++code;
            }
        }
    }
    // Widths: the font's own, else the standard font's metrics (Courier's fixed, Helvetica's for the rest).
    QPDFObjectHandle widths = font.getKey("/Widths");
    QPDFObjectHandle first = font.getKey("/FirstChar");
    for (int code = 0; code < 256; ++code) {
        const char32_t unicode = chosen.codes.unicode[size_t(code)];
        // Every code gets a width first, so that codes outside /Widths still take up room when
        // text is measured. The font's own widths then replace these.
        chosen.codes.width[size_t(code)] = startsWith(baseName, "/Courier") ? 600 : helveticaWidth(unicode);
    }
    if (widths.isArray() && first.isInteger()) {
        const long long from = first.getIntValue();
        // The first entry belongs to /FirstChar: with 32 there, entry 33 is the width of code 65.
        // Entries that fall outside 0 to 255 or are no numbers are skipped and leave the metrics'
        // width.
        for (int i = 0; i < widths.getArrayNItems(); ++i) {
            QPDFObjectHandle width = widths.getArrayItem(i);
            if (from + i >= 0 && from + i < 256 && width.isNumber())
                chosen.codes.width[size_t(from + i)] = width.getNumericValue();
        }
    }
    return chosen;
}

// `text` in `font`'s codes; none where a character has none.
std::optional<QByteArray> encoded(const QString& text, const CodeTable& codes) {
    QByteArray out;
    // Goes by whole characters, so one beyond U+FFFF is looked up once and not as two halves.
    for (char32_t c : text.toUcs4()) {
        // Line ends stay as they are, for a multiline field to break its lines at.
        if (c == '\n' || c == '\r') {
            out += char(c);
            continue;
        }
        int found = -1;
        // The lowest code wins where a font has a character twice. Codes below 32 are not used, so
        // the control characters in the result are line ends alone.
        for (int code = 32; code < 256 && found < 0; ++code)
            if (codes.unicode[size_t(code)] == c) found = code;
        if (found < 0) return std::nullopt;
        out += char(found);
    }
    return out;
}

double widthOf(QByteArrayView bytes, const CodeTable& codes) {
    double width = 0;
    for (char c : bytes) width += codes.width[uchar(c)];
    // The result is in multiples of the font size: "Hi" in Helvetica is 722 + 222 = 944, so 0.944,
    // which at size 12 is 11.33 units.
    return width / 1000;
}

QByteArray number(double value) {
    // Values that would round to nothing become a plain 0, so that "-0.00" is not written.
    if (std::abs(value) < 0.005) value = 0;
    return QByteArray::number(value, 'f', 2);
}

QByteArray literal(QByteArrayView bytes) {
    QByteArray out = "(";
    for (char c : bytes) {
        // A bracket or backslash of the text would otherwise end the string early or start an
        // escape.
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        if (uchar(c) < 0x20 || uchar(c) > 0x7E) {
            // Three digits are needed, since a digit of the text after a shorter escape would be
            // read as part of it. Byte 0xE9 is written as \351.
            out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
            continue;
        }
        out += c;
    }
    return out + ")";
}

// A colour of /MK (an array of 0, 1, 3 or 4 numbers) as its setting operator; none for no colour.
std::optional<QByteArray> colour(QPDFObjectHandle array, bool fill) {
    // One item that is no number drops the whole colour. `fill` picks the lower-case operator,
    // which sets the colour of areas, over the upper-case one for lines: three numbers end in "rg"
    // or "RG".
    if (!array.isArray()) return std::nullopt;
    QByteArray out;
    const int n = array.getArrayNItems();
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) return std::nullopt;
        out += number(item.getNumericValue()) + ' ';
    }
    switch (n) {
        case 1:
            return out + (fill ? "g" : "G");
        case 3:
            return out + (fill ? "rg" : "RG");
        case 4:
            return out + (fill ? "k" : "K");
        default:
            return std::nullopt;
    }
}

// The words of the default appearance string (/DA), split where a viewer splits them.
std::vector<QByteArray> wordsOf(QPDFObjectHandle da) {
    std::vector<QByteArray> words;
    if (!da.isString()) return words;
    const std::string text = da.getStringValue();
    // "/Helv 0 Tf 0 g" gives five words. Runs of blanks and line ends count as one separator.
    for (const QByteArray& word : QByteArray::fromStdString(text).simplified().split(' '))
        if (!word.isEmpty()) words.push_back(word);
    return words;
}

struct Box {
    // Width and height as the text runs: for a rotation of 90 or 270 they are already exchanged
    // against /Rect.
    double width = 0;
    double height = 0;
    int rotation = 0;
};

// What is drawn for every widget: its background and border from /MK, and the border's width (/BS, else
// /Border; none where neither is given, as the program's viewer takes it).
struct Frame {
    QByteArray content;
    double border = 0;
};

Frame frameOf(QPDFObjectHandle widget, const Box& box) {
    Frame frame;
    QPDFObjectHandle bs = widget.getKey("/BS");
    QPDFObjectHandle border = widget.getKey("/Border");
    if (bs.isDictionary() && bs.getKey("/W").isNumber())
        frame.border = bs.getKey("/W").getNumericValue();
    else if (border.isArray() && border.getArrayNItems() >= 3 && border.getArrayItem(2).isNumber())
        frame.border = border.getArrayItem(2).getNumericValue();
    // A negative or unusable width counts as none. A wide one is held to half the shorter side,
    // which keeps the space inside from turning negative: a box of 100 by 20 allows at most 10.
    if (!std::isfinite(frame.border) || frame.border < 0) frame.border = 0;
    frame.border = std::min(frame.border, std::min(box.width, box.height) / 2);
    QPDFObjectHandle mk = widget.getKey("/MK");
    if (!mk.isDictionary()) return frame;
    // The background goes first, since what is drawn later covers it and the border has to stay
    // visible.
    if (const auto fill = colour(mk.getKey("/BG"), true))
        frame.content += *fill + "\n0 0 " + number(box.width) + ' ' + number(box.height) + " re f\n";
    const auto stroke = colour(mk.getKey("/BC"), false);
    if (stroke && frame.border > 0) {
        const double w = frame.border;
        // Any style but /S comes from /BS, so the branch for /D below can rely on `bs` being a
        // dictionary. Styles other than /D and /U are drawn as a plain rectangle.
        const std::string style =
            bs.isDictionary() && bs.getKey("/S").isName() ? bs.getKey("/S").getName() : "/S";
        frame.content += number(w) + " w\n" + *stroke + '\n';
        if (style == "/D") {
            QPDFObjectHandle dash = bs.getKey("/D");
            // Used when /BS gives no dash array: three units on, three off. An array replaces it
            // with its own numbers.
            QByteArray pattern = "3";
            if (dash.isArray() && dash.getArrayNItems() > 0) {
                pattern.clear();
                for (QPDFObjectHandle item : dash.aitems())
                    if (item.isNumber())
                        pattern += (pattern.isEmpty() ? "" : " ") + number(item.getNumericValue());
            }
            frame.content += "[" + pattern + "] 0 d\n";
        }
        // A line is drawn half to either side of its path, so the path is set in by half the
        // width. With width 2 in a box of 100 by 20 the rectangle is "1 1 98 18", and the outer
        // edge of the border meets the box. The underline is raised by half for the same reason.
        if (style == "/U")
            frame.content +=
                "0 " + number(w / 2) + " m " + number(box.width) + ' ' + number(w / 2) + " l S\n";
        else
            frame.content += number(w / 2) + ' ' + number(w / 2) + ' ' + number(box.width - w) + ' ' +
                             number(box.height - w) + " re s\n";
    }
    return frame;
}

// The text lines of `text` broken to fit `room` (in thousandths of the font size times the size) as a
// viewer breaks a multiline field: at its line ends, then between words, a word too long on its own cut.
std::vector<QByteArray> brokenLines(const QByteArray& text, const CodeTable& codes, double room) {
    std::vector<QByteArray> lines;
    QByteArray normalised = text;
    // Pairs are replaced before single carriage returns; the other way round, one line end of two
    // characters would become two and leave an empty line.
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray& paragraph : normalised.split('\n')) {
        QByteArray line;
        double lineWidth = 0;
        for (const QByteArray& word : paragraph.split(' ')) {
            const double wordWidth = widthOf(word, codes);
            // `room` and the widths here are multiples of the font size: a space of 100 units at
            // size 10 is a room of 10. No blank is counted at the start of a line, and none is
            // written there.
            const double blank = line.isEmpty() ? 0 : codes.width[uchar(' ')] / 1000;
            // Tested before the blank is added, so a line that is broken here does not end in one.
            if (!line.isEmpty() && lineWidth + blank + wordWidth > room) {
                lines.push_back(line);
                line.clear();
                lineWidth = 0;
            }
            if (!line.isEmpty()) {
                line += ' ';
                lineWidth += blank;
            }
            // A word wider than the room is cut where it overflows.
            for (char c : word) {
                const double width = codes.width[uchar(c)] / 1000;
                // Helvetica's "aaa" in a room of 1.5: two letters take 1.112, the third would
                // reach 1.668, so the lines are "aa" and "a". A line must hold something before it
                // is cut, so a room narrower than one letter still takes a letter per line and the
                // loop moves on.
                if (lineWidth + width > room && !line.isEmpty() && !line.endsWith(' ')) {
                    lines.push_back(line);
                    line.clear();
                    lineWidth = 0;
                }
                line += c;
                lineWidth += width;
            }
        }
        // An empty paragraph gives an empty line, so blank lines keep their height and even an
        // empty text counts as one line.
        lines.push_back(line);
    }
    return lines;
}

// The text of a text field or combo box drawn in the box, as a viewer draws it: `codes` its bytes in the
// font, `size` the font size of the default appearance (0: sized to fit).
struct TextStyle {
    ChosenFont font;
    double size = 0;
    // The default appearance in words; textSettings repeats them except for the font and its size.
    std::vector<QByteArray> words;
    // 0 is left, 1 centred, 2 right. Other values match no test and are drawn from the left.
    int quadding = 0;
};

QByteArray textSettings(const TextStyle& style, double size) {
    // The default appearance as written, its font and size those drawn with.
    QByteArray others;
    const std::vector<QByteArray>& words = style.words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Leaves out "Tf" and the two words before it. "/Helv 0 Tf 0 g", drawn at size 9, becomes
        // "/Helv 9.00 Tf 0 g", so the colour survives and the size 0 is replaced by the one worked
        // out.
        const bool partOfFont = words[i] == "Tf" || (i + 1 < words.size() && words[i + 1] == "Tf") ||
                                (i + 2 < words.size() && words[i + 2] == "Tf");
        if (!partOfFont) others += words[i] + ' ';
    }
    return QByteArray::fromStdString(style.font.name) + ' ' + number(size) + " Tf " + others.trimmed() + '\n';
}

// The single line `bytes` drawn in a box of `box`, inside a border of `border`.
QByteArray singleLine(const QByteArray& bytes, const TextStyle& style, const Box& box, double border,
                      int comb) {
    const CodeTable& codes = style.font.codes;
    double size = style.size;
    QByteArray out;
    if (comb > 0) {
        // A comb divides the width inside the border into equal cells, one character centred in
        // each. Width 100 with ten cells gives cells of 10; an "i" 2.22 wide at size 10 starts at
        // 3.89 in the first. The alignment plays no part, and characters beyond the last cell are
        // not drawn.
        const double cell = (box.width - 2 * border) / comb;
        if (size <= 0) size = std::floor(std::min(box.height - 2 * border, cell));
        const double y = 0.5 * box.height - 0.4 * size;
        out += textSettings(style, size);
        double previous = 0;
        for (qsizetype i = 0; i < bytes.size() && i < comb; ++i) {
            const double charWidth = codes.width[uchar(bytes[i])] / 1000 * size;
            const double x = border + i * cell + 0.5 * (cell - charWidth);
            // Tm sets an absolute place, while each Td moves from the start of the previous piece
            // and not from its end. That is why the step is the difference between two starts,
            // without the width of the character drawn.
            out += (i == 0 ? "1 0 0 1 " + number(x) + ' ' + number(y) + " Tm\n"
                           : number(x - previous) + " 0 Td\n") +
                   literal(bytes.mid(i, 1)) + " Tj\n";
            previous = x;
        }
        return out;
    }
    const double width = widthOf(bytes, codes);
    // Sized to fit both ways: a box of 100 by 20 with border 1 and a text 10 wide per unit of size
    // allows 18 by height and 94 / 10 = 9.4 by width, so 9. An empty text has no width to divide
    // by and goes by height. The size does not drop below 1.
    if (size <= 0) {
        size = box.height - 2 * border;
        if (width > 0) size = std::min(size, (box.width - 4 - 2 * border) / width);
        size = std::max(1.0, std::floor(size));
    }
    // Text keeps 2 units from the border on either side; the 4 taken off the width when sizing is
    // these two together.
    double x = border + 2;
    if (style.quadding == 1) x = (box.width - width * size) / 2;
    if (style.quadding == 2) x = box.width - border - 2 - width * size;
    // Puts the baseline a little below the middle, so that capitals look centred: height 20 and
    // size 9 give 6.4.
    const double y = 0.5 * box.height - 0.4 * size;
    out += textSettings(style, size) + "1 0 0 1 " + number(x) + ' ' + number(y) + " Tm\n" + literal(bytes) +
           " Tj\n";
    return out;
}

QByteArray multiline(const QByteArray& bytes, const TextStyle& style, const Box& box, double border) {
    const CodeTable& codes = style.font.codes;
    const double room = box.width - 2 * border - 4;
    double size = style.size;
    if (size <= 0) {
        // Tries sizes from 20 down and breaks the text anew for each, as smaller letters fit more
        // words on a line. `y` is the last baseline, which needs a third of the size below it for
        // descenders. Five lines in a height of 60 fail at 11 (60 - 3 - 55 = 2) and fit at 10 (7).
        // With no fit the size ends at 1.
        for (size = 20; size > 1; --size) {
            const double y = box.height - 3 - size * double(brokenLines(bytes, codes, room / size).size());
            if (y >= 0.33 * size) break;
        }
    }
    // Starts one line above the first baseline, because each line below, the first included,
    // begins by moving down by the size.
    QByteArray out = textSettings(style, size) + "1 0 0 1 0 " + number(box.height - 3) + " Tm\n";
    double previous = 0;
    for (const QByteArray& line : brokenLines(bytes, codes, room / size)) {
        const double width = widthOf(line, codes) * size;
        double x = border + 2;
        if (style.quadding == 1) x = (box.width - width) / 2;
        if (style.quadding == 2) x = box.width - border - 2 - width;
        // The sideways step is taken from the previous line's start, as centred and right-aligned
        // lines begin at different places.
        out += number(x - previous) + ' ' + number(-size) + " Td\n" + literal(line) + " Tj\n";
        previous = x;
    }
    return out;
}

// The text inside the border: clipped to it, in the text field's marked content.
QByteArray clippedText(const QByteArray& text, const Box& box, double border) {
    // The pairs must close in reverse order: ET, Q, EMC. `text` has to end with a line feed, or
    // its last operator would run into ET. Q also ends the clipping.
    return "/Tx BMC\nq\n" + number(border) + ' ' + number(border) + ' ' + number(box.width - 2 * border) +
           ' ' + number(box.height - 2 * border) + " re W n\nBT\n" + text + "ET\nQ\nEMC\n";
}

// `resources` is a single font entry, its name and its value. `content` must be complete, since
// /Length is taken from it; the line feed before "endstream" is not counted.
QByteArray streamText(const Box& box, const QByteArray& resources, const QByteArray& content) {
    QByteArray matrix;
    // A pure turn about the origin, without a shift: viewers fit the turned /BBox onto the
    // widget's /Rect themselves. The box is given unturned, so the content can be drawn as if
    // upright.
    if (box.rotation == 90) matrix = " /Matrix [0 1 -1 0 0 0]";
    if (box.rotation == 180) matrix = " /Matrix [-1 0 0 -1 0 0]";
    if (box.rotation == 270) matrix = " /Matrix [0 -1 1 0 0 0]";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 " + number(box.width) + ' ' + number(box.height) +
           ']' + matrix + " /Resources << /Font << " + resources + " >> >> /Length " +
           QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// The text a choice field shows for `value`: the display text of the option whose export value it is.
QString displayedChoice(QPDFObjectHandle options, const QString& value) {
    // The first matching pair of export value and display text wins. Options written as a single
    // string show what they export, so the value is returned as it is, as it is when nothing
    // matches.
    if (!options.isArray()) return value;
    for (QPDFObjectHandle option : options.aitems()) {
        if (option.isArray() && option.getArrayNItems() == 2 && option.getArrayItem(0).isString() &&
            option.getArrayItem(1).isString() &&
            textOfString(QByteArray::fromStdString(option.getArrayItem(0).getStringValue())) == value)
            return textOfString(QByteArray::fromStdString(option.getArrayItem(1).getStringValue()));
    }
    return value;
}

}  // namespace

std::optional<char32_t> unicodeOfGlyphName(const std::string& name) {
    return unicodeOfName(name);
}

QString textOfString(QByteArrayView value) {
    if (value.startsWith("\xFE\xFF")) {
        QString text;
        // Pairs of bytes, high byte first; a single byte left at the end is dropped. Surrogates
        // need no care, as QString holds the same 16-bit units.
        for (qsizetype i = 2; i + 1 < value.size(); i += 2)
            text += QChar(char16_t((uchar(value[i]) << 8) | uchar(value[i + 1])));
        return text;
    }
    if (value.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(value.sliced(3));
    return textOfBytes(value, SimpleEncoding::pdfDoc);
}

QString textOfBytes(QByteArrayView bytes, SimpleEncoding encoding) {
    const CodeTable table = tableOf(encoding);
    std::vector<char32_t> codes;
    for (char c : bytes) {
        // An unmapped byte from 0x20 up becomes the replacement character U+FFFD, so that each
        // byte still gives one character.
        const char32_t unicode = table.unicode[uchar(c)];
        // Line ends and tabs read as themselves.
        codes.push_back(unicode ? unicode
                                : (uchar(c) < 0x20 && uchar(c) != 0x18 ? char32_t(uchar(c)) : 0xFFFD));
    }
    return fromCodes(codes);
}

std::variant<DrawnAppearance, std::string> drawnAppearance(FieldToDraw field) {
    // The strings returned as reasons have no subject ("has no place on its page"); a caller has
    // to put the field in front of them.
    QPDFObjectHandle widget = field.widget;
    Box box;
    QPDFObjectHandle rect = widget.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4) return std::string("has no place on its page");
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!rect.getArrayItem(i).isNumber()) return std::string("has no place on its page");
        v[i] = rect.getArrayItem(i).getNumericValue();
    }
    // The corners may come in either order. Only the size is kept: the stream is drawn from 0, 0.
    box.width = std::abs(v[2] - v[0]);
    box.height = std::abs(v[3] - v[1]);
    // Larger than a page can be: no place a viewer draws.
    if (!std::isfinite(box.width) || !std::isfinite(box.height) || box.width > 14400 || box.height > 14400)
        return std::string("has no place on its page");
    QPDFObjectHandle mk = widget.getKey("/MK");
    // The remainder is taken twice so that a negative angle comes out positive: -90 gives -90,
    // then 270, and 270 stays 270.
    if (mk.isDictionary() && mk.getKey("/R").isInteger())
        box.rotation = int(((mk.getKey("/R").getIntValue() % 360) + 360) % 360);
    // Exchanged before anything is measured, as frame and text are laid out along the turned text.
    // An angle that is no quarter turn is dropped afterwards and leaves the sides as they were.
    if (box.rotation == 90 || box.rotation == 270) std::swap(box.width, box.height);
    if (box.rotation % 90 != 0) box.rotation = 0;
    const Frame frame = frameOf(widget, box);
    if (!field.richText.isNull()) return std::string("holds rich text, which is not drawn here");

    TextStyle style;
    style.words = wordsOf(field.defaultAppearance);
    std::string fontName = "/Helv";
    // Runs through to the end, so the last Tf decides, as it would for a viewer carrying out the
    // operators. Without one the font stays "/Helv" and the size 0, meaning sized to fit.
    for (std::size_t i = 0; i + 2 < style.words.size(); ++i) {
        if (style.words[i + 2] != "Tf") continue;
        if (style.words[i].startsWith('/')) fontName = style.words[i].toStdString();
        bool ok = false;
        const double size = style.words[i + 1].toDouble(&ok);
        // A size that is no number, or is negative, leaves the one found before it.
        if (ok && std::isfinite(size) && size >= 0) style.size = size;
    }
    if (field.quadding.isInteger()) style.quadding = int(field.quadding.getIntValue());
    // The font of the default appearance where it holds the text, else Helvetica.
    const auto fontFor = [&](const QString& text) -> std::optional<ChosenFont> {
        // Missing characters are found by trying to encode the text, so a font that lacks one
        // letter is replaced for the whole text instead of mixing two.
        if (std::optional<ChosenFont> own = resourceFont(field.resources, fontName))
            if (encoded(text, own->codes)) return own;
        // Where the form has a usable font of that name, the fallback takes another name and so
        // does not pose as it. Otherwise it takes the name the default appearance asks for.
        ChosenFont fallback = helvetica(resourceFont(field.resources, fontName) ? "/HelvFallback" : fontName);
        if (encoded(text, fallback.codes)) return fallback;
        return std::nullopt;
    };
    const auto valueText = [&](QPDFObjectHandle value) {
        return value.isString() ? textOfString(QByteArray::fromStdString(value.getStringValue())) : QString();
    };
    const auto fontResources = [](const ChosenFont& font) {
        return QByteArray::fromStdString(font.name) + ' ' + font.value;
    };
    // `lines` breaks the text over several lines; `comb` is the number of cells, 0 for none. The
    // encoding can be dereferenced, since fontFor returns only fonts that passed it with this same
    // text.
    const auto textAppearance = [&](const QString& text, bool lines,
                                    int comb) -> std::variant<DrawnAppearance, std::string> {
        const std::optional<ChosenFont> font = fontFor(text);
        if (!font) return std::string("holds characters that no font at hand can draw");
        style.font = *font;
        const QByteArray bytes = *encoded(text, font->codes);
        const QByteArray drawn = lines ? multiline(bytes, style, box, frame.border)
                                       : singleLine(bytes, style, box, frame.border, comb);
        return DrawnAppearance{
            streamText(box, fontResources(*font), frame.content + clippedText(drawn, box, frame.border)), {}};
    };

    if (field.type == "/Tx") {
        QString text = valueText(field.value);
        // The text is replaced before it is encoded, so the stream holds asterisks and not the
        // password's letters.
        if (field.flags & kPassword) text = QString(text.size(), QLatin1Char('*'));
        const bool lines = field.flags & kMultiline;
        int comb = 0;
        // Cells need a length to divide the box by, so without a positive /MaxLen the text is
        // drawn as an ordinary line. A multiline field takes no comb.
        if (!lines && (field.flags & kComb) && field.maxLength.isInteger() &&
            field.maxLength.getIntValue() > 0 && field.maxLength.getIntValue() < 10000)
            comb = int(field.maxLength.getIntValue());
        // encoded lets line ends through, and singleLine would write them into its one string;
        // they are taken out here, joining the lines.
        if (!lines) text.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
        return textAppearance(text, lines, comb);
    }
    if (field.type == "/Ch" && (field.flags & kCombo)) {
        QPDFObjectHandle value = field.value;
        // A value given as an array is shown by its first item, as a combo box has room for one.
        if (value.isArray() && value.getArrayNItems() > 0) value = value.getArrayItem(0);
        return textAppearance(displayedChoice(field.options, valueText(value)), false, 0);
    }
    if (field.type == "/Ch") {
        // A list box: its options from the top one shown, the selected ones highlighted.
        std::vector<QString> exported;
        // Runs alongside `exported`, index for index: the selection is compared with the export
        // value while the display text is drawn.
        std::vector<QString> shown;
        if (field.options.isArray())
            for (QPDFObjectHandle option : field.options.aitems()) {
                if (option.isArray() && option.getArrayNItems() == 2) {
                    exported.push_back(valueText(option.getArrayItem(0)));
                    shown.push_back(valueText(option.getArrayItem(1)));
                } else {
                    exported.push_back(valueText(option));
                    shown.push_back(exported.back());
                }
            }
        std::vector<QString> selected;
        if (field.value.isArray()) {
            for (QPDFObjectHandle item : field.value.aitems()) selected.push_back(valueText(item));
        } else if (field.value.isString()) {
            selected.push_back(valueText(field.value));
        }
        // The font is chosen for the options joined together, so it holds each row's characters
        // and the encoding of a single row below cannot fail.
        const std::optional<ChosenFont> font =
            fontFor(shown.empty() ? QString()
                                  : QStringList(QList<QString>(shown.begin(), shown.end())).join(QString()));
        if (!font) return std::string("holds characters that no font at hand can draw");
        style.font = *font;
        // A list is not sized to fit; 0 becomes 12.
        const double size = style.size > 0 ? style.size : 12;
        // A missing or negative top index starts at the first option. One beyond the last leaves
        // the list empty, as the loop below does not run.
        const std::size_t top = field.topIndex.isInteger() && field.topIndex.getIntValue() > 0
                                    ? std::size_t(field.topIndex.getIntValue())
                                    : 0;
        QByteArray rows;
        // Rows of 1.1 times the font size from the top; a selected one on black in white.
        double y = box.height - frame.border;
        for (std::size_t i = top; i < shown.size() && y > 0; ++i) {
            // With height 60, border 1 and size 10 the first baseline is 59 - 11 = 48 and the next
            // 37. The loop stops after the first row whose baseline is at or below 0; the clipping
            // hides what sticks out.
            y -= 1.1 * size;
            const QByteArray bytes = *encoded(shown[i], font->codes);
            const bool isSelected =
                std::find(selected.begin(), selected.end(), exported[i]) != selected.end();
            rows += "q\n";
            // From a fifth of the size below the baseline, as high as the row step: 46 to 57 for
            // the row at 48 and 35 to 46 for the next, so two selected rows meet without a gap.
            if (isSelected)
                rows += "0 g\n" + number(frame.border) + ' ' + number(y - 0.2 * size) + ' ' +
                        number(box.width - 2 * frame.border) + ' ' + number(1.1 * size) + " re f\n";
            double x = frame.border + 2;
            const double width = widthOf(bytes, font->codes) * size;
            if (style.quadding == 1) x = (box.width - width) / 2;
            if (style.quadding == 2) x = box.width - frame.border - 2 - width;
            // The white is set after the default appearance's own colour, which would otherwise
            // win. q and Q around the row keep both colours from reaching the next one.
            rows += "BT\n" + textSettings(style, size) + (isSelected ? "1 g\n" : "") + "1 0 0 1 " +
                    number(x) + ' ' + number(y) + " Tm\n" + literal(bytes) + " Tj\nET\nQ\n";
        }
        // Builds the clipping itself instead of calling clippedText, which puts its content inside
        // one BT and ET: the highlight rectangles may not stand in there.
        const QByteArray content = frame.content + "/Tx BMC\nq\n" + number(frame.border) + ' ' +
                                   number(frame.border) + ' ' + number(box.width - 2 * frame.border) + ' ' +
                                   number(box.height - 2 * frame.border) + " re W n\n" + rows + "Q\nEMC\n";
        return DrawnAppearance{streamText(box, fontResources(*font), content), {}};
    }
    if (field.type == "/Btn" && (field.flags & kPushButton)) {
        const QString caption = mk.isDictionary() ? valueText(mk.getKey("/CA")) : QString();
        // A caption is centred whatever alignment the field states. Without a caption only the
        // frame is drawn.
        style.quadding = 1;
        const std::optional<ChosenFont> font = fontFor(caption);
        if (!font) return std::string("holds characters that no font at hand can draw");
        style.font = *font;
        const QByteArray bytes = *encoded(caption, font->codes);
        const QByteArray text = caption.isEmpty()
                                    ? QByteArray()
                                    : "q\nBT\n" + singleLine(bytes, style, box, frame.border, 0) + "ET\nQ\n";
        return DrawnAppearance{streamText(box, fontResources(*font), frame.content + text), {}};
    }
    if (field.type == "/Btn") {
        // A check box or radio button: drawn for the state it is in, its caption in ZapfDingbats.
        QPDFObjectHandle state = widget.getKey("/AS");
        // A missing /AS counts like /Off: the frame is drawn without a mark.
        const std::string stateName = state.isName() ? state.getName() : std::string();
        QByteArray mark;
        if (!stateName.empty() && stateName != "/Off") {
            QString caption = mk.isDictionary() ? valueText(mk.getKey("/CA")) : QString();
            const bool radio = field.flags & kRadio;
            if (caption.isEmpty() && radio && mk.isDictionary()) {
                // /BC is a border colour, but it is asked for as a fill here because the dot is an
                // area and not a line.
                if (const auto fill = colour(mk.getKey("/BC"), true)) {
                    // A dot of the border's colour.
                    const double r = 0.2 * std::min(box.width, box.height);
                    const double cx = box.width / 2;
                    const double cy = box.height / 2;
                    const double k = 0.55228475 * r;
                    mark = "q\n" + *fill + '\n' + number(cx + r) + ' ' + number(cy) + " m\n" +
                           number(cx + r) + ' ' + number(cy + k) + ' ' + number(cx + k) + ' ' +
                           number(cy + r) + ' ' + number(cx) + ' ' + number(cy + r) + " c\n" +
                           number(cx - k) + ' ' + number(cy + r) + ' ' + number(cx - r) + ' ' +
                           number(cy + k) + ' ' + number(cx - r) + ' ' + number(cy) + " c\n" +
                           number(cx - r) + ' ' + number(cy - k) + ' ' + number(cx - k) + ' ' +
                           number(cy - r) + ' ' + number(cx) + ' ' + number(cy - r) + " c\n" +
                           number(cx + k) + ' ' + number(cy - r) + ' ' + number(cx + r) + ' ' +
                           number(cy - k) + ' ' + number(cx + r) + ' ' + number(cy) + " c\nf\nQ\n";
                }
            } else {
                // The mark when the widget names none. It is a code of ZapfDingbats and not a
                // digit to be read.
                if (caption.isEmpty()) caption = QStringLiteral("3");
                style.font = zapfDingbats();
                style.quadding = 1;
                // Fails for a caption with characters outside codes 32 to 126, for which this font
                // has no width here.
                const std::optional<QByteArray> bytes = encoded(caption, style.font.codes);
                if (!bytes) return std::string("has a caption that cannot be drawn");
                mark = "q\nBT\n" + singleLine(*bytes, style, box, frame.border, 0) + "ET\nQ\n";
            }
        }
        // The font is listed even when no mark is drawn, which keeps the stream's form the same
        // for each state. The second member carries the state drawn, with its slash; the other
        // kinds of field leave it empty.
        return DrawnAppearance{streamText(box, fontResources(zapfDingbats()), frame.content + mark),
                               stateName.empty() ? std::string() : stateName};
    }
    return std::string("is a field of a kind whose appearance is not drawn here");
}

}  // namespace velmora::form_redrawing
