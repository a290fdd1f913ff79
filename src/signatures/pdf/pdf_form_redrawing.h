// A form whose dictionary holds /NeedAppearances true asks viewers to draw its fields anew from their values.
// Viewers differ on it: Poppler draws each field anew and ignores the appearance the field carries (a
// signature field, which no value describes, then draws as an empty frame: a signature's picture vanishes),
// MuPDF draws the appearance each field carries. Signing such a form turns the flag off so that every viewer
// draws the signature's picture. That changes what a viewer that honoured the flag draws only where a field
// that may be seen carries no appearance for its state, or one that shows another text than the field's
// value: the fields judged here. The writer turns the flag off only where none is found, and the analysis
// lets a later revision turn it off only then.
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
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <string>
#include <vector>

#include "signatures/pdf/pdf_object_reader.h"

namespace velmora {

namespace form_redrawing {

// Nesting deeper, or more fields, than a form filler makes: counted as drawing otherwise.
constexpr int kDeepest = 32;
constexpr std::size_t kMostFields = 100000;
// Field flags (/Ff).
constexpr long long kPassword = 1 << 13;
constexpr long long kCombo = 1 << 17;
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

// Whether `shown` (bytes of a simple font) is the field's value `value` (a PDF text string), blanks aside (a
// viewer breaks lines and spaces combs as it likes).
bool showsValue(QByteArrayView value, QByteArrayView shown);

// What a widget that may be seen, of a field of type `type` ("/Tx", "/Btn", ...; "" for none) with flags
// `flags`, whose value is `value` (none when it has none, or it is not a string) and whose normal appearance
// for its state is `appearance` (none when it carries none), draws otherwise where the flag is off: why, or
// none. `appearance` is decoded only when its text matters.
template <typename H>
std::optional<std::string> widgetDrawnOtherwise(const std::string& type, long long flags,
                                                const std::optional<QByteArray>& value,
                                                std::optional<H> appearance) {
    if (type == "/Sig") return std::nullopt;
    if (!appearance) return std::string("carries no appearance of its own");
    if (type == "/Btn") return std::nullopt;
    const bool text = type == "/Tx" && !(flags & kPassword);
    const bool combo = type == "/Ch" && (flags & kCombo);
    if (!text && !combo) return std::string("is a field whose appearance is not judged here");
    if (!value) return std::string("holds a value that is not a text");
    const std::optional<QByteArray> content = decodedAppearance(*appearance);
    const std::optional<QByteArray> shown = content ? shownText(*content) : std::nullopt;
    if (!shown) return std::string("has an appearance that cannot be read");
    if (!showsValue(*value, *shown))
        return std::string("has an appearance that shows another text than its value");
    return std::nullopt;
}

}  // namespace form_redrawing

// Whether the form dictionary `form` asks viewers to draw its fields anew.
template <typename H>
bool asksToRedrawFields(H form) {
    if (!form.isDictionary()) return false;
    H flag = form.getKey("/NeedAppearances");
    return flag.isBool() && flag.getBoolValue();
}

// Why turning off the flag of `form` (a form dictionary) would change what a viewer that honours it draws:
// the first field that may be seen and draws otherwise (see the top of this file); none when none does.
template <typename H>
std::optional<std::string> drawnOtherwiseWithoutRedrawing(H form) {
    using namespace form_redrawing;
    struct Node {
        H node;
        std::string type;
        long long flags = 0;
        H value;
        std::string name;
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
    pushKids(form.getKey("/Fields"), Node{H::newNull(), {}, 0, H::newNull(), {}, 0});
    std::set<decltype(form.getObjGen())> seen;
    std::size_t walked = 0;
    while (!pending.empty()) {
        Node node = pending.back();
        pending.pop_back();
        if (!node.node.isDictionary()) continue;
        if (node.depth > kDeepest || ++walked > kMostFields)
            return std::string("the form's fields are too many to judge");
        if (node.node.isIndirect() && !seen.insert(node.node.getObjGen()).second) continue;
        // What a field gives the fields and widgets below it.
        H type = node.node.getKey("/FT");
        if (type.isName()) node.type = type.getName();
        H flags = node.node.getKey("/Ff");
        if (flags.isInteger()) node.flags = flags.getIntValue();
        if (!node.node.getKey("/V").isNull()) node.value = node.node.getKey("/V");
        H title = node.node.getKey("/T");
        if (title.isString()) node.name = title.getStringValue();
        H kids = node.node.getKey("/Kids");
        if (kids.isArray() && kids.getArrayNItems() > 0) {
            pushKids(kids, node);
            continue;
        }
        // A widget: what it draws where the flag is off.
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
        std::optional<H> appearance;
        H normal = widget.getKey("/AP").isDictionary() ? widget.getKey("/AP").getKey("/N") : H::newNull();
        if (normal.isStream()) {
            appearance = normal;
        } else if (normal.isDictionary()) {
            H state = widget.getKey("/AS");
            H chosen = state.isName() ? normal.getKey(state.getName()) : H::newNull();
            if (chosen.isStream()) appearance = chosen;
        }
        std::optional<QByteArray> value;
        if (node.value.isNull()) value = QByteArray();
        if (node.value.isString()) {
            const std::string written = node.value.getStringValue();
            value = QByteArray(written.data(), qsizetype(written.size()));
        }
        if (auto why = widgetDrawnOtherwise<H>(node.type, node.flags, value, appearance))
            return "the field \"" + node.name + "\" " + *why;
    }
    return std::nullopt;
}

}  // namespace velmora
