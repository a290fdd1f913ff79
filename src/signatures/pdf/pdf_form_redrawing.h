// A form whose dictionary holds /NeedAppearances true asks viewers to draw its fields anew from their values.
// Viewers differ on it: Poppler draws each field anew and ignores the appearance the field carries (a
// signature field, which no value describes, then draws as an empty frame: a signature's picture vanishes),
// MuPDF draws the appearance each field carries. Signing such a form turns the flag off so that every viewer
// draws the signature's picture. That changes what a viewer that honoured the flag draws only where a field
// that may be seen carries no appearance for its state, or one that shows another text than the field's
// value: the fields judged here. The writer gives each such widget the appearance of its value
// (pdf_form_appearance.h) as it turns the flag off; the analysis lets a later revision turn it off only
// where no widget draws otherwise as that revision leaves them, and give a widget an appearance that shows
// its value where the form asked viewers to draw its fields anew.
//
// Templated over the object handles of both readers of a document (qpdf's and the analysis's own); both
// decode a stream the same way (its raw data, Flate without parameters), so that they judge alike.
#pragma once

// qpdf without its PointerHolder transition warnings: only std::shared_ptr is used here.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <map>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <string>
#include <vector>

#include "signatures/pdf/pdf_form_appearance.h"
#include "signatures/pdf/pdf_object_reader.h"

namespace velmora {

namespace form_redrawing {

// Nesting deeper, or more fields, than a form filler makes: counted as drawing otherwise.
constexpr int kDeepest = 32;
constexpr std::size_t kMostFields = 100000;
// Field flags (/Ff).
constexpr long long kMultiline = 1 << 12;
constexpr long long kPassword = 1 << 13;
constexpr long long kRadio = 1 << 15;
constexpr long long kPushButton = 1 << 16;
constexpr long long kCombo = 1 << 17;
constexpr long long kComb = 1 << 24;
// Annotation flags (/F) that keep a widget from being seen.
constexpr long long kHidden = 2;
constexpr long long kNoView = 32;

// A stream's data decoded (none, or Flate without parameters); none when it cannot be decoded so, or is
// larger than an appearance.
std::optional<QByteArray> decodedAppearance(QPDFObjectHandle stream);
std::optional<QByteArray> decodedAppearance(const PdfObject& stream);

// The text a content stream shows, in the order shown (the strings of its text-showing operators, their bytes
// as written); none when it draws in a way not followed here (an XObject, an inline image) or cannot be read.
std::optional<QByteArray> shownText(QByteArrayView content);

// Whether `shown` (bytes of a simple font) is the field's value `value` (a PDF text string), both read as
// text (the bytes in WinAnsiEncoding, StandardEncoding or PDFDocEncoding, the encodings of the fonts forms
// draw with), blanks aside (a viewer breaks lines and spaces combs as it likes). `masked`: the value drawn
// as one asterisk a character, as a password field draws it.
bool showsValue(QByteArrayView value, QByteArrayView shown, bool masked = false);
// Whether `shown` is the start of the texts `options` (PDF text strings), one after the other, blanks aside:
// what a list box shows from its top row down as far as it reaches.
bool showsOptions(const std::vector<QByteArray>& options, QByteArrayView shown);

// What a widget's appearance may paint where it draws what a viewer drawing the field anew draws: the
// background (/MK /BG) before any text, the border (/MK /BC) along the edges of its box, its text (a value,
// a caption, a check box's mark) in the colour of /DA, a list box's highlight behind its selected rows, a
// radio button's dot. Judged by paintsMoreThanTheField.
enum class FontKind { simple, dingbats, glyphProcedures };
// A font of an appearance: its kind and, where it gives an encoding, how its codes read as text (its base
// encoding where it is one of the Latin text encodings, else its codes of ASCII as ASCII; the characters its
// /Differences give codes, 0 where a glyph name is not known).
struct FontCodes {
    FontKind kind = FontKind::simple;
    bool encodingGiven = false;
    std::optional<SimpleEncoding> base = SimpleEncoding::standard;
    std::map<int, char32_t> differences;
};
struct PaintRules {
    enum class Kind { text, combo, list, checkBox, radioButton, pushButton };
    Kind kind = Kind::text;
    // The appearance's box: left, bottom, right, top.
    double box[4] = {};
    // The border's width (/BS /W, else /Border).
    double border = 0;
    // Colours as written (one, three or four components); empty where none is given.
    std::vector<double> background;
    std::vector<double> borderColour;
    std::vector<double> textColour = {0};
    // A check box or radio button drawn for a state other than /Off.
    bool on = false;
    // A check box's or radio button's mark, a push button's caption (/MK /CA); none where not given.
    std::optional<QByteArray> caption;
    // A list box's options from the top row shown, and whether each is selected.
    std::vector<QByteArray> rows;
    std::vector<bool> selected;
    // The appearance's fonts by resource name (with its slash).
    std::map<std::string, FontCodes> fonts;
    // The text a text field or combo box shows, read in each font's own codes (a password's masked); none
    // where it is not a text.
    std::optional<QString> text;
    bool masked = false;
};
// Why the content stream `content` paints more than `rules` allow, or none.
std::optional<std::string> paintsMoreThanTheField(const PaintRules& rules, QByteArrayView content);

// A widget that may be seen, with what its field gives it along the field tree (the form's /DA and /Q
// where no field has them).
template <typename H>
struct ShownWidget {
    H widget;
    std::string name;
    std::string type;
    long long flags = 0;
    H value;
    H defaultAppearance;
    H quadding;
    H maxLength;
    H options;
    H topIndex;
    H richText;
};

// What a field gives the fields and widgets below it, taken from `node`.
template <typename H>
void inherit(ShownWidget<H>& into, H node) {
    H type = node.getKey("/FT");
    if (type.isName()) into.type = type.getName();
    H flags = node.getKey("/Ff");
    if (flags.isInteger()) into.flags = flags.getIntValue();
    H title = node.getKey("/T");
    if (title.isString()) into.name = title.getStringValue();
    const std::pair<const char*, H ShownWidget<H>::*> kept[] = {
        {"/V", &ShownWidget<H>::value},     {"/DA", &ShownWidget<H>::defaultAppearance},
        {"/Q", &ShownWidget<H>::quadding},  {"/MaxLen", &ShownWidget<H>::maxLength},
        {"/Opt", &ShownWidget<H>::options}, {"/TI", &ShownWidget<H>::topIndex},
        {"/RV", &ShownWidget<H>::richText},
    };
    for (const auto& [key, member] : kept)
        if (!node.getKey(key).isNull()) into.*member = node.getKey(key);
}

template <typename H>
std::string textOfOption(H option) {
    if (option.isArray() && option.getArrayNItems() == 2) option = option.getArrayItem(1);
    return option.isString() ? option.getStringValue() : std::string();
}

// What a widget that may be seen draws otherwise where the flag is off: why, or none. Its normal appearance
// for its state is decoded only when its text matters.
template <typename H>
std::optional<std::string> widgetDrawnOtherwise(ShownWidget<H> shown) {
    const std::string& type = shown.type;
    if (type == "/Sig") return std::nullopt;
    H widget = shown.widget;
    std::optional<H> appearance;
    H normal = widget.getKey("/AP").isDictionary() ? widget.getKey("/AP").getKey("/N") : H::newNull();
    if (normal.isStream()) {
        appearance = normal;
    } else if (normal.isDictionary()) {
        H state = widget.getKey("/AS");
        H chosen = state.isName() ? normal.getKey(state.getName()) : H::newNull();
        if (chosen.isStream()) appearance = chosen;
    }
    const bool text = type == "/Tx";
    const bool combo = type == "/Ch" && (shown.flags & kCombo);
    const bool list = type == "/Ch" && !combo;
    std::optional<QByteArray> value;
    if (shown.value.isNull()) value = QByteArray();
    if (shown.value.isString()) {
        const std::string written = shown.value.getStringValue();
        value = QByteArray(written.data(), qsizetype(written.size()));
    }
    if (!appearance) {
        // An empty text field or combo box with no colours of its own draws nothing either way.
        H mk = widget.getKey("/MK");
        const bool coloured = mk.isDictionary() && (mk.getKey("/BG").isArray() || mk.getKey("/BC").isArray());
        if ((text || combo) && value && value->isEmpty() && !coloured) return std::nullopt;
        return std::string("carries no appearance of its own");
    }
    if (type == "/Btn") return std::nullopt;
    if (!text && !combo && !list) return std::string("is a field whose appearance is not judged here");
    const std::optional<QByteArray> content = decodedAppearance(*appearance);
    const std::optional<QByteArray> drawn = content ? shownText(*content) : std::nullopt;
    if (!drawn) return std::string("has an appearance that cannot be read");
    if (list) {
        std::vector<QByteArray> options;
        if (shown.options.isArray()) {
            long long top = shown.topIndex.isInteger() ? shown.topIndex.getIntValue() : 0;
            for (int i = 0; i < shown.options.getArrayNItems(); ++i) {
                if (i < top) continue;
                const std::string option = textOfOption(shown.options.getArrayItem(i));
                options.push_back(QByteArray(option.data(), qsizetype(option.size())));
            }
        }
        if (!showsOptions(options, *drawn))
            return std::string("has an appearance that shows other rows than its options");
        return std::nullopt;
    }
    if (!value) return std::string("holds a value that is not a text");
    if (combo && shown.options.isArray()) {
        // A combo box shows the display text of the option its value exports.
        for (int i = 0; i < shown.options.getArrayNItems(); ++i) {
            H option = shown.options.getArrayItem(i);
            if (option.isArray() && option.getArrayNItems() == 2 && option.getArrayItem(0).isString() &&
                option.getArrayItem(0).getStringValue() == value->toStdString() &&
                option.getArrayItem(1).isString()) {
                const std::string display = option.getArrayItem(1).getStringValue();
                value = QByteArray(display.data(), qsizetype(display.size()));
                break;
            }
        }
    }
    if (!showsValue(*value, *drawn, text && (shown.flags & kPassword)))
        return std::string("has an appearance that shows another text than its value");
    return std::nullopt;
}

// `widget` with what the fields above it give it, read up its /Parent chain.
template <typename H>
ShownWidget<H> shownWidgetOf(H widget) {
    std::vector<H> chain;
    std::set<decltype(widget.getObjGen())> seen;
    for (H node = widget; node.isDictionary() && int(chain.size()) <= kDeepest;
         node = node.getKey("/Parent")) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
        chain.push_back(node);
    }
    ShownWidget<H> shown{widget,       {},           {},           0,
                         H::newNull(), H::newNull(), H::newNull(), H::newNull(),
                         H::newNull(), H::newNull(), H::newNull()};
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) inherit(shown, *node);
    shown.widget = widget;
    return shown;
}

// The numbers of an array; empty where it is none or holds anything else.
template <typename H>
std::vector<double> numbersOf(H array) {
    std::vector<double> numbers;
    if (!array.isArray()) return numbers;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        H item = array.getArrayItem(i);
        if (!item.isNumber()) return {};
        numbers.push_back(item.getNumericValue());
    }
    return numbers;
}

template <typename H>
QByteArray bytesOf(H string) {
    const std::string text = string.isString() ? string.getStringValue() : std::string();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// What `shown`'s widget may paint (see PaintRules), its box, state and fonts aside.
template <typename H>
PaintRules paintRulesOf(const ShownWidget<H>& shown) {
    using Kind = PaintRules::Kind;
    PaintRules rules;
    if (shown.type == "/Ch") rules.kind = (shown.flags & kCombo) ? Kind::combo : Kind::list;
    if (shown.type == "/Btn")
        rules.kind = (shown.flags & kPushButton) ? Kind::pushButton
                     : (shown.flags & kRadio)    ? Kind::radioButton
                                                 : Kind::checkBox;
    H widget = shown.widget;
    H mk = widget.getKey("/MK");
    if (mk.isDictionary()) {
        rules.background = numbersOf(mk.getKey("/BG"));
        rules.borderColour = numbersOf(mk.getKey("/BC"));
        if (mk.getKey("/CA").isString()) rules.caption = bytesOf(mk.getKey("/CA"));
    }
    H bs = widget.getKey("/BS");
    H border = widget.getKey("/Border");
    if (bs.isDictionary() && bs.getKey("/W").isNumber())
        rules.border = bs.getKey("/W").getNumericValue();
    else if (border.isArray() && border.getArrayNItems() >= 3 && border.getArrayItem(2).isNumber())
        rules.border = border.getArrayItem(2).getNumericValue();
    // The last colour the default appearance sets is the text's.
    std::vector<double> numbers;
    for (const QByteArray& word : bytesOf(H(shown.defaultAppearance)).simplified().split(' ')) {
        bool number = false;
        const double value = word.toDouble(&number);
        if (number) {
            numbers.push_back(value);
            continue;
        }
        const std::size_t components = word == "g" ? 1 : word == "rg" ? 3 : word == "k" ? 4 : 0;
        if (components && numbers.size() >= components)
            rules.textColour.assign(numbers.end() - std::ptrdiff_t(components), numbers.end());
        numbers.clear();
    }
    H options = shown.options;
    H value = shown.value;
    H topIndex = shown.topIndex;
    if (rules.kind == Kind::text || rules.kind == Kind::combo) {
        QByteArray text = bytesOf(value);
        if (rules.kind == Kind::combo && options.isArray())
            // A combo box shows the display text of the option its value exports.
            for (int i = 0; i < options.getArrayNItems(); ++i) {
                H option = options.getArrayItem(i);
                if (option.isArray() && option.getArrayNItems() == 2 && option.getArrayItem(0).isString() &&
                    bytesOf(option.getArrayItem(0)) == text && option.getArrayItem(1).isString()) {
                    text = bytesOf(option.getArrayItem(1));
                    break;
                }
            }
        if (value.isNull() || value.isString()) rules.text = textOfString(text);
        rules.masked = rules.kind == Kind::text && (shown.flags & kPassword);
    }
    if (rules.kind == Kind::list && options.isArray()) {
        std::vector<QByteArray> chosen;
        if (value.isString()) chosen.push_back(bytesOf(value));
        if (value.isArray())
            for (int i = 0; i < value.getArrayNItems(); ++i) chosen.push_back(bytesOf(value.getArrayItem(i)));
        const long long top = topIndex.isInteger() ? topIndex.getIntValue() : 0;
        for (int i = 0; i < options.getArrayNItems(); ++i) {
            if (i < top) continue;
            H option = options.getArrayItem(i);
            const QByteArray exported =
                bytesOf(option.isArray() && option.getArrayNItems() == 2 ? option.getArrayItem(0) : option);
            const std::string display = textOfOption(option);
            rules.rows.push_back(QByteArray(display.data(), qsizetype(display.size())));
            rules.selected.push_back(std::find(chosen.begin(), chosen.end(), exported) != chosen.end());
        }
    }
    return rules;
}

// Why the appearances of `shown`'s widget, given in place of `earlier` (its appearance dictionary before),
// paint more than a viewer drawing the field anew paints; none where none does. Each normal appearance not
// among the earlier ones is judged for its state; a new one for the widget pressed or pointed at is not
// drawn anew by viewers, and is refused.
template <typename H>
std::optional<std::string> appearancesPaintMore(const ShownWidget<H>& shown, H earlier) {
    const auto eachStream = [](H appearances, const auto& visit) {
        if (!appearances.isDictionary()) return;
        for (const char* key : {"/N", "/D", "/R"}) {
            H entry = appearances.getKey(key);
            if (entry.isStream()) visit(std::string(key), entry, std::string());
            if (entry.isDictionary())
                for (const std::string& state : entry.getKeys())
                    if (entry.getKey(state).isStream()) visit(std::string(key), entry.getKey(state), state);
        }
    };
    std::set<decltype(earlier.getObjGen())> kept;
    eachStream(earlier, [&kept](const std::string&, H stream, const std::string&) {
        if (stream.isIndirect()) kept.insert(stream.getObjGen());
    });
    const PaintRules given = paintRulesOf(shown);
    H widget = shown.widget;
    H current = widget.getKey("/AS");
    std::optional<std::string> why;
    eachStream(widget.getKey("/AP"), [&](const std::string& key, H stream, const std::string& state) {
        if (why || (stream.isIndirect() && kept.count(stream.getObjGen()))) return;
        if (key != "/N") {
            why = "has a new appearance for when it is pressed or pointed at";
            return;
        }
        PaintRules rules = given;
        const std::string drawnFor = !state.empty() ? state : current.isName() ? current.getName() : "";
        rules.on = !drawnFor.empty() && drawnFor != "/Off";
        H dictionary = stream.getDict();
        const std::vector<double> box = numbersOf(dictionary.getKey("/BBox"));
        const std::optional<QByteArray> content = decodedAppearance(stream);
        if (box.size() != 4 || !content) {
            why = "has an appearance that cannot be read";
            return;
        }
        rules.box[0] = std::min(box[0], box[2]);
        rules.box[1] = std::min(box[1], box[3]);
        rules.box[2] = std::max(box[0], box[2]);
        rules.box[3] = std::max(box[1], box[3]);
        H resources = dictionary.getKey("/Resources");
        H fonts = resources.isDictionary() ? resources.getKey("/Font") : H::newNull();
        if (fonts.isDictionary())
            for (const std::string& name : fonts.getKeys()) {
                H font = fonts.getKey(name);
                if (!font.isDictionary()) continue;
                H subtype = font.getKey("/Subtype");
                H base = font.getKey("/BaseFont");
                FontCodes& codes = rules.fonts[name];
                codes.kind = subtype.isName() && subtype.getName() == "/Type3" ? FontKind::glyphProcedures
                             : base.isName() && base.getName().find("ZapfDingbats") != std::string::npos
                                 ? FontKind::dingbats
                                 : FontKind::simple;
                H encoding = font.getKey("/Encoding");
                H baseEncoding = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
                const std::string baseName = baseEncoding.isName() ? baseEncoding.getName() : std::string();
                if (baseName == "/WinAnsiEncoding") codes.base = SimpleEncoding::winAnsi;
                if (baseName == "/PDFDocEncoding") codes.base = SimpleEncoding::pdfDoc;
                if (!baseName.empty() && baseName != "/WinAnsiEncoding" && baseName != "/PDFDocEncoding" &&
                    baseName != "/StandardEncoding")
                    codes.base = std::nullopt;
                codes.encodingGiven = encoding.isName() || encoding.isDictionary();
                H differences = encoding.isDictionary() ? encoding.getKey("/Differences") : H::newNull();
                long long code = -1;
                for (int i = 0; differences.isArray() && i < differences.getArrayNItems(); ++i) {
                    H item = differences.getArrayItem(i);
                    if (item.isInteger()) {
                        code = item.getIntValue();
                    } else if (item.isName() && code >= 0 && code < 256) {
                        codes.differences[int(code++)] =
                            unicodeOfGlyphName(item.getName().substr(1)).value_or(char32_t(0));
                    }
                }
            }
        why = paintsMoreThanTheField(rules, *content);
    });
    return why;
}

}  // namespace form_redrawing

// Whether the form dictionary `form` asks viewers to draw its fields anew.
template <typename H>
bool asksToRedrawFields(H form) {
    if (!form.isDictionary()) return false;
    H flag = form.getKey("/NeedAppearances");
    return flag.isBool() && flag.getBoolValue();
}

// Calls `visit` with each widget of the form dictionary `form` that may be seen, until it gives a reason;
// gives that reason, or why the fields cannot all be visited.
template <typename H, typename Visit>
std::optional<std::string> visitShownWidgets(H form, Visit&& visit) {
    using namespace form_redrawing;
    struct Node {
        H node;
        ShownWidget<H> given;
        int depth = 0;
    };
    std::vector<Node> pending;
    const auto pushKids = [&pending](H array, const Node& parent) {
        if (!array.isArray()) return;
        for (int i = array.getArrayNItems(); i-- > 0;) {
            Node kid = parent;
            kid.node = array.getArrayItem(i);
            kid.depth = parent.depth + 1;
            pending.push_back(kid);
        }
    };
    Node root{H::newNull(),
              {H::newNull(),
               {},
               {},
               0,
               H::newNull(),
               H::newNull(),
               H::newNull(),
               H::newNull(),
               H::newNull(),
               H::newNull(),
               H::newNull()},
              0};
    if (!form.getKey("/DA").isNull()) root.given.defaultAppearance = form.getKey("/DA");
    if (!form.getKey("/Q").isNull()) root.given.quadding = form.getKey("/Q");
    pushKids(form.getKey("/Fields"), root);
    std::set<decltype(form.getObjGen())> seen;
    std::size_t walked = 0;
    while (!pending.empty()) {
        Node node = pending.back();
        pending.pop_back();
        if (!node.node.isDictionary()) continue;
        if (node.depth > kDeepest || ++walked > kMostFields)
            return std::string("the form's fields are too many to judge");
        if (node.node.isIndirect() && !seen.insert(node.node.getObjGen()).second) continue;
        inherit(node.given, node.node);
        H kids = node.node.getKey("/Kids");
        if (kids.isArray() && kids.getArrayNItems() > 0) {
            pushKids(kids, node);
            continue;
        }
        H widget = node.node;
        H shown = widget.getKey("/F");
        if (shown.isInteger() && (shown.getIntValue() & (kHidden | kNoView))) continue;
        H rect = widget.getKey("/Rect");
        if (rect.isArray() && rect.getArrayNItems() == 4) {
            double v[4] = {};
            bool numbers = true;
            for (int i = 0; i < 4; ++i) {
                H item = rect.getArrayItem(i);
                numbers = numbers && item.isNumber();
                if (numbers) v[i] = item.getNumericValue();
            }
            if (numbers && (v[0] == v[2] || v[1] == v[3])) continue;
        }
        node.given.widget = widget;
        if (std::optional<std::string> why = visit(node.given)) return why;
    }
    return std::nullopt;
}

// Why turning off the flag of `form` (a form dictionary) would change what a viewer that honours it draws:
// the first field that may be seen and draws otherwise (see the top of this file); none when none does.
template <typename H>
std::optional<std::string> drawnOtherwiseWithoutRedrawing(H form) {
    return visitShownWidgets(form,
                             [](const form_redrawing::ShownWidget<H>& shown) -> std::optional<std::string> {
                                 if (auto why = form_redrawing::widgetDrawnOtherwise(shown))
                                     return "the field \"" + shown.name + "\" " + *why;
                                 return std::nullopt;
                             });
}

}  // namespace velmora
