/*
 * Judges whether an existing appearance stream of a form widget shows its field's value and no
 * more. `decodedAppearance` turns a stream into content bytes; `shownText` collects the strings
 * those bytes show, and `showsValue` and `showsOptions` compare them with the field as text,
 * blanks left out. `paintsMoreThanTheField` goes further: it runs the content operator by
 * operator, following matrices, colours, fonts and paths, and checks what is painted against the
 * `PaintRules` of the field. Content it cannot follow counts against the appearance. An empty
 * result there means that nothing was found amiss, while in the decoding functions it means
 * failure.
 */
#include "signatures/pdf/pdf_form_redrawing.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <qpdf/Buffer.hh>
#include <set>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_form_appearance.h"
#include "signatures/pdf/pdf_inflate.h"

namespace velmora::form_redrawing {

namespace {

// An appearance decodes to at most this many bytes here.
constexpr qsizetype kLargestAppearance = 4 * 1024 * 1024;

// The data of a stream with the dictionary `dictionary` and raw data `raw` decoded, for either reader's
// handles.
template <typename H>
std::optional<QByteArray> appearanceData(H dictionary, QByteArrayView raw) {
    // A filter or parameter array of one element is treated as that element, so `[/FlateDecode]`
    // reads like `/FlateDecode`. A longer array stays an array and is refused below.
    H filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    H parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isArray() && parameters.getArrayNItems() == 1) parameters = parameters.getArrayItem(0);
    // Parameters of whatever kind end the attempt, since they can change how the inflated bytes
    // must be read (a predictor, for one) and nothing here undoes that.
    if (!parameters.isNull()) return std::nullopt;
    if (filter.isNull())
        return raw.size() <= kLargestAppearance ? std::optional<QByteArray>(raw.toByteArray()) : std::nullopt;
    if (!filter.isName() || filter.getName() != "/FlateDecode") return std::nullopt;
    // The limit is handed to the inflating itself because a small compressed stream can grow far
    // beyond its raw size.
    return pdfInflated(raw, kLargestAppearance);
}

// A literal string's bytes from its "(" at `at`; `at` moves past its ")". None when it does not end.
std::optional<QByteArray> literalString(QByteArrayView text, qsizetype& at) {
    // `depth` counts the parentheses opened inside the string, so that balanced ones need no
    // backslash: `(a(b)c)` yields `a(b)c`, the first ")" bringing the depth from 1 to 0 and the
    // second ending the string.
    QByteArray out;
    int depth = 0;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\') {
            if (++at >= text.size()) return std::nullopt;
            const char e = text[at];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '\r':
                    // A backslash before a line end continues the string on the next line and adds
                    // no byte. CR LF is one line end, so its LF is skipped too, or it would be
                    // taken into the string.
                    if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        // Up to three octal digits make one byte: `\101` gives 65, "A". The high
                        // bits of a larger value are dropped, so `\777` (511) gives 255.
                        int value = e - '0';
                        for (int i = 0;
                             i < 2 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7'; ++i)
                            value = value * 8 + (text[++at] - '0');
                        out += char(value & 0xFF);
                    } else {
                        // Before other characters the backslash just falls away, which also covers
                        // `\(`, `\)` and `\\`; because they are taken here, such parentheses never
                        // reach the depth count.
                        out += e;
                    }
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            if (depth-- == 0) {
                ++at;
                return out;
            }
            out += c;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// A hexadecimal string's bytes from its "<" at `at`; `at` moves past its ">". None when it does not end or
// holds another byte than a digit or a blank.
std::optional<QByteArray> hexString(QByteArrayView text, qsizetype& at) {
    QByteArray out;
    // The first digit of a pair waits here; -1 means that none is waiting.
    int high = -1;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>') {
            // A last digit without a partner is read as if a 0 followed it: `<414>` gives the
            // bytes 0x41 and 0x40.
            if (high >= 0) out += char(high << 4);
            ++at;
            return out;
        }
        if (isPdfWhitespace(c)) continue;
        const int digit = pdfHexValue(c);
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            out += char((high << 4) | digit);
            high = -1;
        }
    }
    return std::nullopt;
}

// `text` without its blanks.
QString withoutBlanks(const QString& text) {
    // The test for ASCII comes before the narrowing to `char`; without it a letter such as U+0120
    // would be cut to 0x20 and dropped as a space. `isPdfWhitespace` is asked as well because PDF
    // counts NUL as white space and `isSpace` does not.
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && !(c.unicode() < 0x80 && isPdfWhitespace(char(c.unicode())))) out += c;
    return out;
}

// `shown` read as text in each encoding a form's font may use.
std::vector<QString> readingsOf(QByteArrayView shown) {
    // The font's real encoding is not known to the callers, so they accept a match in one of these
    // readings. The blanks are already gone, as they must be from the text a reading is compared
    // with.
    std::vector<QString> readings;
    for (SimpleEncoding encoding :
         {SimpleEncoding::winAnsi, SimpleEncoding::standard, SimpleEncoding::pdfDoc})
        readings.push_back(withoutBlanks(textOfBytes(shown, encoding)));
    return readings;
}

// An affine matrix of PDF's: a point (x, y) goes to (x a + y c + e, x b + y d + f).
struct Matrix {
    // The defaults are the identity, which is also what BT resets the text matrices to.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix, then `then`.
    Matrix times(const Matrix& then) const {
        // The order matters: a shift by (10, 0) followed by a doubling takes the origin to (20,
        // 0), while the doubling followed by the shift takes it to (10, 0).
        return {a * then.a + b * then.c, a * then.b + b * then.d,          c * then.a + d * then.c,
                c * then.b + d * then.d, e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
    std::pair<double, double> apply(double x, double y) const {
        return {x * a + y * c + e, x * b + y * d + f};
    }
};

// A colour as written (gray, RGB or CMYK) in RGB.
std::optional<std::array<double, 3>> rgbOf(const std::vector<double>& colour) {
    // The number of components alone tells the colour space. An empty list, or one of two numbers,
    // has no RGB value.
    if (colour.size() == 1) return std::array<double, 3>{colour[0], colour[0], colour[0]};
    if (colour.size() == 3) return std::array<double, 3>{colour[0], colour[1], colour[2]};
    if (colour.size() == 4)
        return std::array<double, 3>{(1 - colour[0]) * (1 - colour[3]), (1 - colour[1]) * (1 - colour[3]),
                                     (1 - colour[2]) * (1 - colour[3])};
    return std::nullopt;
}

// Comparing in RGB lets a colour written in another space match: gray 0 equals CMYK 0 0 0 1. Each
// channel may differ by 0.01, which absorbs rounding in written numbers. A colour that `rgbOf`
// cannot convert, such as an empty list, equals nothing, not even another empty list.
bool sameColour(const std::vector<double>& one, const std::vector<double>& other) {
    const auto a = rgbOf(one);
    const auto b = rgbOf(other);
    if (!a || !b) return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs((*a)[std::size_t(i)] - (*b)[std::size_t(i)]) > 0.01) return false;
    return true;
}

// The graphics state the judgement follows.
struct Painting {
    // A copy of this whole struct is what "q" saves and "Q" brings back. The path and the text
    // matrices are kept outside it, so those operators leave them alone. The starting values are
    // PDF's own: black, a line width of 1, filled text.
    Matrix ctm;
    std::vector<double> fill = {0};
    std::vector<double> stroke = {0};
    double lineWidth = 1;
    int renderMode = 0;
    std::string font;
    double leading = 0;
};

// A piece of a path in the appearance's space: a line, or a curve through its control points.
struct Segment {
    // Two points for a line, three or four for a curve, the first being where the segment starts.
    // They have already gone through the matrix in force when they were added, so a later "cm"
    // does not move them.
    std::vector<std::pair<double, double>> points;
    bool curve = false;
};

// What a text-showing operator showed, and where its baseline lies.
struct Shown {
    QByteArray bytes;
    // The height after the text matrix and the current matrix, so that it can be compared with the
    // bounds of painted paths.
    double baseline = 0;
};

// The slack, in units of the appearance's space, for a dot's centre and for a baseline against the
// edges of a highlight.
constexpr double kNear = 0.5;
// How deep "q" may nest graphics states (the limit PDF sets for conforming files).
constexpr std::size_t kDeepestStates = 28;

}  // namespace

// Returns none when the content passes, else a phrase beginning "has an appearance" that needs a
// subject before it. Paints and shown strings are judged as the loop meets them; what depends on
// the text as a whole (value, rows, highlights, marks) waits until the loop has ended. An operator
// that is not followed must lead to a refusal, as skipping it would let unknown painting through.
std::optional<std::string> paintsMoreThanTheField(const PaintRules& rules, QByteArrayView content) {
    using Kind = PaintRules::Kind;
    const bool button = rules.kind == Kind::checkBox || rules.kind == Kind::radioButton;
    // The box is read as left, bottom, right, top in the space the content is drawn in. Its edges
    // must be in ascending order, because widths and heights are taken as plain differences.
    const double left = rules.box[0], bottom = rules.box[1], right = rules.box[2], top = rules.box[3];
    // How far from the box's edges a border reaches.
    const double band = std::max(rules.border, 1.0) + 1;
    Painting state;
    std::vector<Painting> saved;
    Matrix textMatrix;
    Matrix lineMatrix;
    std::vector<Segment> path;
    // `start` is where the current subpath began, for the operators that close it; `at` is the
    // current point. Both are kept after the matrix.
    std::pair<double, double> start{0, 0};
    std::pair<double, double> at{0, 0};
    // A curve turns this false. It starts again as true, and the count of rectangles as 0, after
    // each operator that ends a path.
    bool onlyRectangles = true;
    int rectangles = 0;
    std::vector<Shown> shown;
    // A list box's highlights: bottom and top.
    std::vector<std::pair<double, double>> highlights;
    // Whether a radio button's dot was painted.
    bool dotted = false;

    // Whether each piece of the path runs along one edge of the box.
    const auto alongTheEdges = [&]() {
        // All points of a segment must lie within the band of the same edge. With a border of 1
        // the band is 2, so in a box from (0, 0) to (100, 20) a line from (0.5, 0.5) to (99.5,
        // 0.5) follows the bottom, but one from (0.5, 0.5) to (99.5, 19.5) follows no single edge
        // and fails.
        for (const Segment& segment : path) {
            if (segment.curve) return false;
            const auto near = [&](auto&& distance) {
                return std::all_of(segment.points.begin(), segment.points.end(),
                                   [&](const auto& p) { return distance(p) <= band; });
            };
            if (!near([&](const auto& p) { return std::abs(p.first - left); }) &&
                !near([&](const auto& p) { return std::abs(p.first - right); }) &&
                !near([&](const auto& p) { return std::abs(p.second - bottom); }) &&
                !near([&](const auto& p) { return std::abs(p.second - top); }))
                return false;
        }
        return true;
    };
    const auto pathBounds = [&]() {
        // The bounds start inside out so that the first point sets all four; the caller has made
        // sure there is one. Control points count as well, and since a curve stays within the hull
        // of its points, the bounds may be too large for it but not too small.
        std::array<double, 4> bounds{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::lowest(),
                                     std::numeric_limits<double>::lowest()};
        for (const Segment& segment : path)
            for (const auto& [x, y] : segment.points) {
                bounds[0] = std::min(bounds[0], x);
                bounds[1] = std::min(bounds[1], y);
                bounds[2] = std::max(bounds[2], x);
                bounds[3] = std::max(bounds[3], y);
            }
        return bounds;
    };
    // Why painting the path (filling it, stroking it) paints more than the field shows.
    const auto painted = [&](bool fills, bool strokes) -> std::optional<std::string> {
        if (path.empty()) return std::nullopt;
        // Half of a line's width falls on either side of its path, hence twice the band. The
        // stroke is judged first, and an operator that also fills goes on to the checks below.
        if (strokes &&
            !(sameColour(state.stroke, rules.borderColour) && alongTheEdges() && state.lineWidth <= 2 * band))
            return std::string("has an appearance that strokes a line its field does not draw");
        if (!fills) return std::nullopt;
        const std::array<double, 4> bounds = pathBounds();
        // The background, before any text; white where the field gives none, behind the whole box.
        const bool wholeBox = onlyRectangles && bounds[0] <= left + band && bounds[1] <= bottom + band &&
                              bounds[2] >= right - band && bounds[3] >= top - band;
        // A fill counts as background only while no text has been shown, because a later one could
        // cover the text. In the background colour the field gives, its extent is not tested;
        // without such a colour it must be white and span the box.
        if (shown.empty() && (rules.background.empty() ? wholeBox && sameColour(state.fill, {1})
                                                       : sameColour(state.fill, rules.background)))
            return std::nullopt;
        if (rules.kind == Kind::list && onlyRectangles && rectangles == 1) {
            // Only noted here: which row lies over the highlight is not known until the text has
            // been shown, so the check follows after the loop.
            highlights.emplace_back(bounds[1], bounds[3]);
            return std::nullopt;
        }
        // A radio button's dot, in the middle of its box.
        const double width = right - left;
        const double height = top - bottom;
        // The dot may be off centre by a tenth of the box plus `kNear`, and may take up to 0.8 of
        // it: in a box 20 wide, 2.5 off and 16 wide. A check box passes through here as well.
        if (button && rules.on &&
            (sameColour(state.fill, rules.borderColour) || sameColour(state.fill, rules.textColour)) &&
            std::abs((bounds[0] + bounds[2]) / 2 - (left + right) / 2) <= 0.1 * width + kNear &&
            std::abs((bounds[1] + bounds[3]) / 2 - (bottom + top) / 2) <= 0.1 * height + kNear &&
            bounds[2] - bounds[0] <= 0.8 * width && bounds[3] - bounds[1] <= 0.8 * height) {
            // Kept for the end, where a button that is on must have shown either a mark or this
            // dot.
            dotted = true;
            return std::nullopt;
        }
        return std::string("has an appearance that paints a shape its field does not draw");
    };
    // The text shown, read in the codes of the fonts that show it; unread where a font gives no encoding of
    // its own (the value was compared in each Latin encoding).
    QString read;
    // One string in a font that is missing from the rules, or that gives no encoding, turns this
    // off for good. `read` then lacks that string, so the comparisons that rest on it are left
    // out.
    bool readable = true;
    const auto show = [&](const QByteArray& bytes) -> std::optional<std::string> {
        // The font's name comes from the content with its slash, so the keys of `rules.fonts` must
        // carry the slash too.
        const auto font = rules.fonts.find(state.font);
        const FontKind kind = font == rules.fonts.end() ? FontKind::simple : font->second.kind;
        if (font == rules.fonts.end() || !font->second.encodingGiven) {
            readable = false;
        } else {
            for (const char byte : bytes) {
                const FontCodes& codes = font->second;
                // A code in the font's differences goes before the base encoding. One whose glyph
                // has no known character (0) reads as U+FFFD, so that it still counts as a
                // character in the comparison instead of vanishing.
                const auto redefined = codes.differences.find(uchar(byte));
                if (redefined != codes.differences.end()) {
                    const char32_t unicode = redefined->second ? redefined->second : char32_t(0xFFFD);
                    read += QString::fromUcs4(&unicode, 1);
                } else if (codes.base) {
                    read += textOfBytes(QByteArrayView(&byte, 1), *codes.base);
                } else {
                    // Without a base encoding only the printable ASCII codes, 0x20 to 0x7E, are
                    // taken at face value.
                    read += uchar(byte) >= 0x20 && uchar(byte) < 0x7F ? QChar(uchar(byte)) : QChar(0xFFFD);
                }
            }
        }
        if (kind == FontKind::glyphProcedures)
            return std::string("has an appearance that draws its text with glyphs of its own");
        // The two tests are compared with each other: check boxes and radio buttons must draw with
        // a dingbats font, and the other kinds, push buttons included, must not. Blank text passes
        // in either font.
        if ((kind == FontKind::dingbats) != button && !bytes.trimmed().isEmpty())
            return std::string("has an appearance that draws its text in another font than its field's");
        if (button && !rules.on && !bytes.trimmed().isEmpty())
            return std::string("has an appearance that marks its box where it is off");
        // Mode 3 paints nothing and mode 7 only adds the text to the clipping path, so neither can
        // be seen.
        if (state.renderMode == 3 || state.renderMode == 7)
            return std::string("has an appearance that hides its text");
        // Modes 4 to 6 paint like 0 to 2 and clip besides, so the remainder by 4 tells what is
        // painted: mode 5 leaves 1, stroke only, and mode 6 leaves 2, fill and stroke.
        const bool fills = state.renderMode % 4 != 1;
        const bool strokes = state.renderMode % 4 == 1 || state.renderMode % 4 == 2;
        // Text in a list box passes in any colour; for the other kinds, whichever of fill and
        // stroke the mode uses must match.
        if (rules.kind != Kind::list && ((fills && !sameColour(state.fill, rules.textColour)) ||
                                         (strokes && !sameColour(state.stroke, rules.textColour))))
            return std::string("has an appearance that draws its text in another colour than its field's");
        // The text matrix is not moved on by the width of what was shown, so only the height of
        // this origin is kept, not its place along the line.
        shown.push_back({bytes, textMatrix.times(state.ctm).apply(0, 0).second});
        return std::nullopt;
    };

    // Operands wait here, sorted by type, until their operator comes, and are cleared after it.
    // Strings in an array are kept apart for "TJ", and numbers in an array (its spacing, a dash
    // pattern) are dropped.
    std::vector<double> numbers;
    std::vector<QByteArray> names;
    std::vector<QByteArray> strings;
    std::vector<QByteArray> arrayStrings;
    bool inArray = false;
    // The i-th of the last n numbers: after 1 2 3 4, `last(2, 0)` is 3. Callers must have checked
    // that n numbers are there, as the unsigned index would wrap around otherwise.
    const auto last = [&numbers](std::size_t n, std::size_t i) { return numbers[numbers.size() - n + i]; };
    for (qsizetype i = 0; i < content.size();) {
        const char c = content[i];
        if (isPdfWhitespace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
        } else if (c == '(' || (c == '<' && (i + 1 >= content.size() || content[i + 1] != '<'))) {
            // The readers move `i` past the string themselves. A string that does not end leaves
            // the rest of the content without a meaning, so the judgement stops.
            std::optional<QByteArray> string = c == '(' ? literalString(content, i) : hexString(content, i);
            if (!string) return std::string("has an appearance that cannot be read");
            (inArray ? arrayStrings : strings).push_back(*string);
        } else if (c == '[') {
            inArray = true;
            arrayStrings.clear();
            ++i;
        } else if (c == ']') {
            inArray = false;
            ++i;
        } else if (c == '<' || c == '>') {
            // Only the brackets of a dictionary are skipped. Its names and values land among the
            // operands and go when the operator they belong to, such as "BDC", has been handled.
            i += 2;
        } else if (c == '/') {
            const qsizetype from = i++;
            while (i < content.size() && isPdfRegular(content[i])) ++i;
            names.push_back(content.sliced(from, i - from).toByteArray());
        } else if (c == '{' || c == '}' || c == ')') {
            return std::string("has an appearance that cannot be read");
        } else {
            const qsizetype from = i;
            while (i < content.size() && isPdfRegular(content[i])) ++i;
            const QByteArray token = content.sliced(from, i - from).toByteArray();
            bool number = false;
            const double value = token.toDouble(&number);
            if (number && std::isfinite(value)) {
                if (!inArray) numbers.push_back(value);
                continue;
            }
            if (inArray || token == "true" || token == "false" || token == "null") continue;
            const auto has = [&](std::size_t n) { return numbers.size() >= n; };
            std::optional<std::string> why;
            // Stays true where a branch below handles the operator. One that has too few numbers
            // matches no branch, so "re" after three numbers ends up in the last one and is
            // refused like an unknown operator.
            bool known = true;
            if (token == "q") {
                // Graphics states nest no deeper than PDF's limit for them; deeper, the appearance is not one
                // a viewer drawing the field anew writes, and following it would hold a state per "q".
                if (saved.size() >= kDeepestStates)
                    return std::string("has an appearance that cannot be read");
                saved.push_back(state);
            } else if (token == "Q") {
                // A "Q" without its "q" has nothing to bring back and changes nothing.
                if (!saved.empty()) {
                    state = saved.back();
                    saved.pop_back();
                }
            } else if (token == "cm" && has(6)) {
                // The new matrix is applied before the one in force, so nested "cm" operators work
                // from the inside out.
                state.ctm =
                    Matrix{last(6, 0), last(6, 1), last(6, 2), last(6, 3), last(6, 4), last(6, 5)}.times(
                        state.ctm);
            } else if (token == "w" && has(1)) {
                state.lineWidth = last(1, 0);
            } else if (token == "g" || token == "rg" || token == "k" || token == "G" || token == "RG" ||
                       token == "K" || token == "sc" || token == "scn" || token == "SC" || token == "SCN") {
                // The first letter fixes how many components are read; the "sc" family takes as
                // many as there are numbers, which makes three of them RGB.
                const std::size_t n = token.startsWith('g') || token.startsWith('G')   ? 1
                                      : token.startsWith('r') || token.startsWith('R') ? 3
                                      : token.startsWith('k') || token.startsWith('K') ? 4
                                                                                       : numbers.size();
                // A name among the operands selects a pattern, which has no plain colour to
                // compare.
                if (!names.empty() || n == 0 || !has(n) || n == 2 || n > 4) {
                    why = "has an appearance that paints in a colour space its field does not draw in";
                } else {
                    // Lower case letters, which come after the upper case ones in ASCII, set the
                    // fill colour, the others the stroke colour.
                    const bool fill = token[0] >= 'a';
                    (fill ? state.fill : state.stroke)
                        .assign(numbers.end() - std::ptrdiff_t(n), numbers.end());
                }
            } else if (token == "cs" || token == "CS") {
                if (names.empty() || (names.back() != "/DeviceGray" && names.back() != "/DeviceRGB" &&
                                      names.back() != "/DeviceCMYK"))
                    why = "has an appearance that paints in a colour space its field does not draw in";
                else
                    // Black, the initial colour of each space.
                    (token == "cs" ? state.fill : state.stroke) =
                        names.back() == "/DeviceCMYK"  ? std::vector<double>{0, 0, 0, 1}
                        : names.back() == "/DeviceRGB" ? std::vector<double>{0, 0, 0}
                                                       : std::vector<double>{0};
            } else if (token == "m" && has(2)) {
                at = start = state.ctm.apply(last(2, 0), last(2, 1));
            } else if (token == "l" && has(2)) {
                const auto to = state.ctm.apply(last(2, 0), last(2, 1));
                path.push_back({{at, to}, false});
                at = to;
            } else if ((token == "c" && has(6)) || ((token == "v" || token == "y") && has(4))) {
                // "v" and "y" give two points instead of three, as one control point coincides
                // with an end of the curve. The last pair is the end point in all three forms.
                Segment segment{{at}, true};
                const std::size_t n = token == "c" ? 6 : 4;
                for (std::size_t k = 0; k < n; k += 2)
                    segment.points.push_back(state.ctm.apply(last(n, k), last(n, k + 1)));
                at = segment.points.back();
                path.push_back(segment);
                onlyRectangles = false;
            } else if (token == "h") {
                if (at != start) path.push_back({{at, start}, false});
                at = start;
            } else if (token == "re" && has(4)) {
                const double x = last(4, 0), y = last(4, 1), w = last(4, 2), h = last(4, 3);
                // The four corners are mapped one by one, so a turned matrix or a negative width
                // still gives the right outline.
                const std::pair<double, double> corners[4] = {
                    state.ctm.apply(x, y), state.ctm.apply(x + w, y), state.ctm.apply(x + w, y + h),
                    state.ctm.apply(x, y + h)};
                for (int k = 0; k < 4; ++k) path.push_back({{corners[k], corners[(k + 1) % 4]}, false});
                at = start = corners[0];
                ++rectangles;
            } else if (token == "S" || token == "s" || token == "f" || token == "F" || token == "f*" ||
                       token == "B" || token == "B*" || token == "b" || token == "b*" || token == "n") {
                const bool strokes =
                    token == "S" || token == "s" || token.startsWith('B') || token.startsWith('b');
                // "n" neither fills nor strokes: it only drops the path, as is usual after setting
                // a clip.
                const bool fills = token != "n" && token != "S" && token != "s";
                // "s", "b" and "b*" close the path before painting, so the closing line must be
                // there when `painted` judges it.
                if (token == "s" || token.startsWith('b')) path.push_back({{at, start}, false});
                why = painted(fills, strokes);
                path.clear();
                onlyRectangles = true;
                rectangles = 0;
            } else if (token == "BT") {
                textMatrix = lineMatrix = Matrix{};
            } else if (token == "Tf" && has(1) && !names.empty()) {
                state.font = names.back().toStdString();
            } else if (token == "Tr" && has(1)) {
                state.renderMode = int(last(1, 0));
            } else if (token == "TL" && has(1)) {
                state.leading = last(1, 0);
            } else if ((token == "Td" || token == "TD") && has(2)) {
                // "0 -12 TD" sets a leading of 12, so that a following "T*" moves down by 12
                // again.
                if (token == "TD") state.leading = -last(2, 1);
                // The move starts from the beginning of the current line, which is why the line
                // matrix is used and both are set to the result.
                textMatrix = lineMatrix = Matrix{1, 0, 0, 1, last(2, 0), last(2, 1)}.times(lineMatrix);
            } else if (token == "Tm" && has(6)) {
                textMatrix = lineMatrix =
                    Matrix{last(6, 0), last(6, 1), last(6, 2), last(6, 3), last(6, 4), last(6, 5)};
            } else if (token == "T*" || token == "'" || token == "\"") {
                // The quote operators first go to the next line and then show their string, so the
                // move must precede `show` for the baseline to be right. The spacing numbers of
                // the double quote are not used.
                textMatrix = lineMatrix = Matrix{1, 0, 0, 1, 0, -state.leading}.times(lineMatrix);
                if (token != "T*") why = show(strings.empty() ? QByteArray() : strings.back());
            } else if (token == "Tj") {
                why = show(strings.empty() ? QByteArray() : strings.back());
            } else if (token == "TJ") {
                QByteArray all;
                for (const QByteArray& piece : arrayStrings) all += piece;
                why = show(all);
            } else {
                // Settings that paint nothing by themselves, and marked content.
                static const std::set<QByteArray> kNothingPainted = {"J",  "j",   "M",   "d",   "ri", "i",
                                                                     "W",  "W*",  "ET",  "Tc",  "Tw", "Tz",
                                                                     "Ts", "BMC", "BDC", "EMC", "MP", "DP"};
                // An operator outside this list, such as "Do", "sh", "gs" or "BI", ends in a
                // refusal, since its effect is not followed here. Adding one to the list declares
                // that it puts nothing on the page and changes nothing that is tracked above.
                known = kNothingPainted.count(token) > 0;
            }
            if (!known)
                return "has an appearance that paints with \"" + token.toStdString() +
                       "\", which its field does not draw with";
            if (why) return why;
            numbers.clear();
            names.clear();
            strings.clear();
            arrayStrings.clear();
        }
    }
    if (readable && rules.text && (rules.kind == Kind::text || rules.kind == Kind::combo)) {
        // The whole value must be there, not just its beginning. A masked field is expected to
        // show one asterisk for each character left without blanks: "ab c" becomes "***".
        QString expected = withoutBlanks(*rules.text);
        if (rules.masked) expected = QString(expected.size(), QLatin1Char('*'));
        if (withoutBlanks(read) != expected)
            return std::string("has an appearance whose fonts draw another text than its value");
    }
    if (readable && rules.kind == Kind::list) {
        QString all;
        for (const QByteArray& row : rules.rows) all += withoutBlanks(textOfString(row));
        // The text need only be a beginning of the joined rows, because a list box may have room
        // for just the first ones.
        if (!all.startsWith(withoutBlanks(read)))
            return std::string("has an appearance whose fonts draw other rows than its options");
    }
    // A list box's highlights each lie behind selected rows and no other: the rows are the options from
    // the top one, one after the other, as the text shown spells them.
    if (rules.kind == Kind::list && !highlights.empty()) {
        // Gives each row the baseline of the piece that begins it. `into` counts the characters
        // shown since the start of `row`. With the rows "Red" and "Blue", the piece "Red" sets the
        // first baseline and `into` to 3; at the next piece the 3 are taken off, `row` becomes 1
        // and "Blue" sets the second.
        std::vector<std::optional<double>> baselines(rules.rows.size());
        std::size_t row = 0;
        qsizetype into = 0;
        for (const Shown& piece : shown) {
            // Only the length matters here, one character for each byte that is not blank.
            const qsizetype length = withoutBlanks(textOfBytes(piece.bytes, SimpleEncoding::winAnsi)).size();
            while (row < rules.rows.size() && into >= withoutBlanks(textOfString(rules.rows[row])).size()) {
                into -= withoutBlanks(textOfString(rules.rows[row])).size();
                ++row;
            }
            // A row that begins in the middle of a piece gets no baseline, and neither does an
            // empty row, which the loop above steps over. A highlight behind such a row alone is
            // refused below.
            if (row < rules.rows.size() && into == 0 && length > 0 && !baselines[row])
                baselines[row] = piece.baseline;
            into += length;
        }
        for (const auto& [low, high] : highlights) {
            bool behindSelected = false;
            for (std::size_t k = 0; k < baselines.size(); ++k) {
                // A highlight from 10 to 22 lies behind the rows with baselines from 9.5 to 22.5.
                // All of these must be selected, and there must be at least one. `rules.selected`
                // needs an entry for each of the rows, as it is indexed alike.
                if (!baselines[k] || *baselines[k] < low - kNear || *baselines[k] > high + kNear) continue;
                if (!rules.selected[k])
                    return std::string("has an appearance that highlights a row that is not selected");
                behindSelected = true;
            }
            if (!behindSelected)
                return std::string("has an appearance that paints a shape its field does not draw");
        }
    }
    // A check box's or radio button's mark, a push button's caption.
    if (button || rules.kind == Kind::pushButton) {
        QByteArray all;
        for (const Shown& piece : shown) all += piece.bytes;
        all = all.simplified().replace(' ', QByteArray());
        if (rules.kind == Kind::pushButton) {
            // A push button without a caption is compared with an empty one, so text of its own is
            // refused.
            if (!showsValue(rules.caption.value_or(QByteArray()), all))
                return std::string("has an appearance that shows another caption than its own");
        } else if (!all.isEmpty() &&
                   (rules.caption ? all != rules.caption->simplified().replace(' ', QByteArray())
                                  : all != "3" && all != "4" && all != "l")) {
            return std::string("has an appearance that shows another mark than its own");
        } else if (button && rules.on && all.isEmpty() && !dotted) {
            // Reached also when no text was shown, so a button that is on cannot pass while
            // looking empty. The opposite case, a mark on a button that is off, was already
            // refused in `show`.
            return std::string("has an appearance that shows no mark where it is on");
        }
    }
    return std::nullopt;
}

// qpdf reports damaged objects by throwing; such a stream gives none, like one with a filter not
// handled here. `raw` owns the bytes that the view points into and must live until they are
// decoded.
std::optional<QByteArray> decodedAppearance(QPDFObjectHandle stream) {
    try {
        if (!stream.isStream()) return std::nullopt;
        const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        return appearanceData(
            stream.getDict(),
            QByteArrayView(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Goes through the same template as the qpdf overload, so the same filters and the same size limit
// hold for either reader.
std::optional<QByteArray> decodedAppearance(const PdfObject& stream) {
    if (!stream.isStream()) return std::nullopt;
    return appearanceData(stream.getDict(), stream.rawStreamData());
}

// Joins the strings in the order they are shown, as raw font codes and without regard to font,
// colour or place. None means that the content cannot be split into tokens or that it draws
// something from outside its own text operators.
std::optional<QByteArray> shownText(QByteArrayView content) {
    QByteArray shown;
    // The strings among the operands of the operator to come, those of an array apart.
    std::vector<QByteArray> operands;
    std::vector<QByteArray> arrayStrings;
    bool inArray = false;
    for (qsizetype at = 0; at < content.size();) {
        const char c = content[at];
        if (isPdfWhitespace(c)) {
            ++at;
        } else if (c == '%') {
            while (at < content.size() && content[at] != '\n' && content[at] != '\r') ++at;
        } else if (c == '(' || (c == '<' && (at + 1 >= content.size() || content[at + 1] != '<'))) {
            std::optional<QByteArray> string = c == '(' ? literalString(content, at) : hexString(content, at);
            if (!string) return std::nullopt;
            (inArray ? arrayStrings : operands).push_back(*string);
        } else if (c == '[') {
            inArray = true;
            arrayStrings.clear();
            ++at;
        } else if (c == ']') {
            inArray = false;
            ++at;
        } else if (c == '<' || c == '>') {
            // A dictionary's "<<" or ">>" (the properties of marked content).
            at += 2;
        } else if (c == '/') {
            ++at;
            while (at < content.size() && isPdfRegular(content[at])) ++at;
        } else if (c == '{' || c == '}' || c == ')') {
            return std::nullopt;
        } else {
            const qsizetype from = at;
            while (at < content.size() && isPdfRegular(content[at])) ++at;
            const QByteArrayView token = content.sliced(from, at - from);
            const bool number = std::all_of(token.begin(), token.end(), [](char d) {
                return isPdfDigit(d) || d == '.' || d == '-' || d == '+';
            });
            // Numbers are passed over without clearing the strings, as they may stand among the
            // operands of the same operator.
            if (number || inArray) continue;
            if (token == "Tj" || token == "'" || token == "\"") {
                // Of several strings waiting, the last one is the operator's operand.
                if (!operands.empty()) shown += operands.back();
            } else if (token == "TJ") {
                for (const QByteArray& piece : arrayStrings) shown += piece;
            } else if (token == "Do" || token == "BI" || token == "ID" || token == "EI") {
                // "Do" may draw text from another stream, and the data of an inline image is
                // binary and cannot be read as tokens, so the shown text would be uncertain.
                return std::nullopt;
            }
            // Clearing after each operator keeps the strings of others out: in `/Span
            // <</ActualText (x)>> BDC (y) Tj` the "x" goes with "BDC" and only "y" counts as
            // shown.
            operands.clear();
            arrayStrings.clear();
        }
    }
    return shown;
}

// One encoding must give the entire value; readings are not mixed. As blanks are ignored, a value
// broken into lines matches, but so does "a b" shown as "ab". An empty value matches only text
// that is empty or blank.
bool showsValue(QByteArrayView value, QByteArrayView shown, bool masked) {
    QString text = withoutBlanks(textOfString(value));
    if (masked) text = QString(text.size(), QLatin1Char('*'));
    for (const QString& reading : readingsOf(shown))
        if (reading == text) return true;
    return false;
}

// `options` must begin with the row at the top of the box. For "Red", "Blue" and "Green",
// "RedBlue" passes and "Blue" does not. Showing nothing passes as well, since every text starts
// with the empty one.
bool showsOptions(const std::vector<QByteArray>& options, QByteArrayView shown) {
    QString all;
    for (const QByteArray& option : options) all += withoutBlanks(textOfString(option));
    for (const QString& reading : readingsOf(shown))
        if (all.startsWith(reading)) return true;
    return false;
}

}  // namespace velmora::form_redrawing
