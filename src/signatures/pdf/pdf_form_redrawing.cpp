#include "signatures/pdf/pdf_form_redrawing.h"

#include <QString>
#include <algorithm>
#include <qpdf/Buffer.hh>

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
    H filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    H parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isArray() && parameters.getArrayNItems() == 1) parameters = parameters.getArrayItem(0);
    if (!parameters.isNull()) return std::nullopt;
    if (filter.isNull())
        return raw.size() <= kLargestAppearance ? std::optional<QByteArray>(raw.toByteArray()) : std::nullopt;
    if (!filter.isName() || filter.getName() != "/FlateDecode") return std::nullopt;
    return pdfInflated(raw, kLargestAppearance);
}

// A literal string's bytes from its "(" at `at`; `at` moves past its ")". None when it does not end.
std::optional<QByteArray> literalString(QByteArrayView text, qsizetype& at) {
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
                    if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        for (int i = 0;
                             i < 2 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7'; ++i)
                            value = value * 8 + (text[++at] - '0');
                        out += char(value & 0xFF);
                    } else {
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
    int high = -1;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>') {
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
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && !(c.unicode() < 0x80 && isPdfWhitespace(char(c.unicode())))) out += c;
    return out;
}

// `shown` read as text in each encoding a form's font may use.
std::vector<QString> readingsOf(QByteArrayView shown) {
    std::vector<QString> readings;
    for (SimpleEncoding encoding :
         {SimpleEncoding::winAnsi, SimpleEncoding::standard, SimpleEncoding::pdfDoc})
        readings.push_back(withoutBlanks(textOfBytes(shown, encoding)));
    return readings;
}

}  // namespace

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

std::optional<QByteArray> decodedAppearance(const PdfObject& stream) {
    if (!stream.isStream()) return std::nullopt;
    return appearanceData(stream.getDict(), stream.rawStreamData());
}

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
            if (number || inArray) continue;
            if (token == "Tj" || token == "'" || token == "\"") {
                if (!operands.empty()) shown += operands.back();
            } else if (token == "TJ") {
                for (const QByteArray& piece : arrayStrings) shown += piece;
            } else if (token == "Do" || token == "BI" || token == "ID" || token == "EI") {
                return std::nullopt;
            }
            operands.clear();
            arrayStrings.clear();
        }
    }
    return shown;
}

bool showsValue(QByteArrayView value, QByteArrayView shown, bool masked) {
    QString text = withoutBlanks(textOfString(value));
    if (masked) text = QString(text.size(), QLatin1Char('*'));
    for (const QString& reading : readingsOf(shown))
        if (reading == text) return true;
    return false;
}

bool showsOptions(const std::vector<QByteArray>& options, QByteArrayView shown) {
    QString all;
    for (const QByteArray& option : options) all += withoutBlanks(textOfString(option));
    for (const QString& reading : readingsOf(shown))
        if (all.startsWith(reading)) return true;
    return false;
}

}  // namespace velmora::form_redrawing
