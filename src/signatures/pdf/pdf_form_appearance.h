// Appearances of form fields drawn from their values, as a viewer draws a field anew when the form asks it
// to (/NeedAppearances true): text fields, combo and list boxes, check boxes, radio buttons and push
// buttons. The writer gives them to the widgets that carry no appearance of their own, or one that shows
// another text than their value, so that turning the request off changes nothing a person saw.
//
// The text of the simple fonts forms use (WinAnsiEncoding, StandardEncoding, PDFDocEncoding, a base
// encoding with differences) is read and written here too, so that what an appearance shows is compared
// with the field's value as text.
#pragma once

// qpdf without its PointerHolder transition warnings: only std::shared_ptr is used here.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <variant>

namespace velmora::form_redrawing {

// A PDF text string as text: UTF-16BE or UTF-8 after their byte order marks, else PDFDocEncoding.
QString textOfString(QByteArrayView value);

// The encodings a simple font's bytes are read in where its own is not followed.
enum class SimpleEncoding { winAnsi, standard, pdfDoc };
// `bytes` of a simple font in `encoding` as text; a byte the encoding leaves undefined reads as U+FFFD.
QString textOfBytes(QByteArrayView bytes, SimpleEncoding encoding);

// The character a glyph name (without its slash) stands for: the standard names of the Latin fonts,
// "uniXXXX".
std::optional<char32_t> unicodeOfGlyphName(const std::string& name);

// A widget to draw, with what its field gives it (inherited along the field tree, the form's own /DA and
// /Q where no field has one).
struct FieldToDraw {
    QPDFObjectHandle widget;
    std::string name;
    std::string type;
    long long flags = 0;
    QPDFObjectHandle value;
    QPDFObjectHandle defaultAppearance;
    QPDFObjectHandle quadding;
    QPDFObjectHandle maxLength;
    QPDFObjectHandle options;
    QPDFObjectHandle topIndex;
    QPDFObjectHandle richText;
    // The form's /DR.
    QPDFObjectHandle resources;
};

// The normal appearance drawn for a widget: `stream` is the whole stream object's text; `state` the name
// of the appearance state it is drawn for (a check box's or radio button's, with its slash), empty where
// the widget's normal appearance is that stream.
struct DrawnAppearance {
    QByteArray stream;
    std::string state;
};

// `field`'s widget drawn from its value, or why it cannot be (a value with characters no font at hand
// holds, rich text, a field of a kind not drawn here).
std::variant<DrawnAppearance, std::string> drawnAppearance(FieldToDraw field);

}  // namespace velmora::form_redrawing
