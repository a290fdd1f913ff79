// Form fields through our own object reader: the same walk as PdfSignatureReader's over PoDoFo (see there
// for why each step is taken), on the objects of the file's latest revision.
#include "signatures/pdf/pdf_field_scanner.h"

#include <QStringDecoder>
#include <QTimeZone>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "signatures/pdf/pdf_object_reader.h"
#include "signatures/pdf/pdf_page_tree.h"

namespace velmora {

namespace {

constexpr int kMaxTreeDepth = 64;
constexpr int kMaxParentHops = 64;

// The walk. A value "that is there" is an entry the dictionary writes (a null included) whose reference,
// if any, names an object the revision holds: what PoDoFo hands back as an object.
class Walk {
public:
    Walk(const PdfRevisionView& view, const std::function<QString(const QByteArray&)>& textOf)
        : _view(view), _textOf(textOf) {}

    PdfScannedForm read() {
        // PoDoFo keeps one entry per object number: a table with two generations of a number is left to it.
        int last = 0;
        for (const auto& [id, entry] : _view.table()) {
            if (id.number == last) throw PdfReaderUnexpected("two generations of one object");
            last = id.number;
        }
        const PdfObject root = _view.trailer().getKey("/Root");
        if (!root.isIndirect() || !isDictionary(root)) throw PdfReaderUnexpected("no catalog");
        collectPages(key(root, "/Pages"));
        PdfScannedForm form;
        form.pageCount = int(_pages.size());
        const std::optional<PdfObject> acroForm = dictionaryKey(root, "/AcroForm");
        const std::optional<PdfObject> list = acroForm ? key(*acroForm, "/Fields") : std::nullopt;
        if (!list || !list->isArray()) return form;
        std::set<PdfObjectId> fieldsSeen;
        for (const PdfObject& field : list->getArrayAsVector())
            walkField(field, QString(), std::nullopt, std::nullopt, 0, fieldsSeen, form.fields);
        return form;
    }

private:
    // A stream where a dictionary is looked for reads as a dictionary in PoDoFo: left to it.
    static bool isDictionary(const PdfObject& value) {
        if (value.isStream()) throw PdfReaderUnexpected("a stream where a dictionary is read");
        return value.isDictionary();
    }

    static bool isThere(const PdfObject& value) { return !value.isMissing(); }

    std::optional<PdfObject> key(const std::optional<PdfObject>& dictionary, const char* name) const {
        if (!dictionary || !isThere(*dictionary) || !isDictionary(*dictionary) || !dictionary->hasEntry(name))
            return std::nullopt;
        const PdfObject value = dictionary->getKey(name);
        return isThere(value) ? std::optional<PdfObject>(value) : std::nullopt;
    }

    std::optional<PdfObject> dictionaryKey(const std::optional<PdfObject>& dictionary,
                                           const char* name) const {
        std::optional<PdfObject> value = key(dictionary, name);
        return value && isDictionary(*value) ? value : std::nullopt;
    }

    std::optional<PdfObject> inheritedKey(std::optional<PdfObject> page, const char* name) const {
        for (int hop = 0; page && hop < kMaxParentHops; ++hop) {
            if (std::optional<PdfObject> value = key(page, name)) return value;
            page = dictionaryKey(page, "/Parent");
        }
        return std::nullopt;
    }

    // A string's bytes. Literal strings whose reading differs between readers, and strings that begin
    // with a UTF-16 byte order mark (PoDoFo hands those without it) where bytes rather than text are
    // read, are left to PoDoFo.
    static std::optional<QByteArray> stringBytes(const std::optional<PdfObject>& value, bool text = false) {
        if (!value || !value->isString()) return std::nullopt;
        if (value->hasAmbiguousWriting()) throw PdfReaderUnexpected("a string written ambiguously");
        const std::string bytes = value->getStringValue();
        if (!text && bytes.size() >= 2 && bytes[0] == '\xfe' && bytes[1] == '\xff')
            throw PdfReaderUnexpected("bytes read from a text string");
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    QString textOf(const std::optional<PdfObject>& value) const {
        const std::optional<QByteArray> bytes = stringBytes(value, true);
        return bytes && !bytes->isEmpty() ? _textOf(*bytes) : QString();
    }

    static std::string bareName(const PdfObject& name) { return name.getName().substr(1); }

    // The pages as viewers count them (see pdf_page_tree.h).
    void collectPages(const std::optional<PdfObject>& root) {
        if (!root) return;
        struct Access {
            const Walk& walk;
            bool isNode(const PdfObject& node) const { return isThere(node) && isDictionary(node); }
            bool isPage(const PdfObject& node) const {
                const std::optional<PdfObject> type = walk.key(node, "/Type");
                return type && type->isName() && type->getName() == "/Page";
            }
            std::optional<std::vector<PdfObject>> kids(const PdfObject& node) const {
                const std::optional<PdfObject> kids = walk.key(node, "/Kids");
                if (!kids || !kids->isArray()) return std::nullopt;
                return kids->getArrayAsVector();
            }
            bool isReference(const PdfObject& kid) const { return kid.isIndirect() && isThere(kid); }
            std::optional<PdfObjectId> id(const PdfObject& node) const {
                return node.isIndirect() ? std::optional<PdfObjectId>(node.getObjGen()) : std::nullopt;
            }
        };
        walkPageTree(*root, Access{*this}, [this](const PdfObject& page, const std::vector<PdfObject>&) {
            if (page.isIndirect()) _pageByReference.emplace(page.getObjGen(), int(_pages.size()));
            _pages.push_back(page);
        });
    }

    int pageOfWidget(const PdfObject& widget) {
        if (widget.hasEntry("/P")) {
            const PdfObject owner = widget.getKey("/P");
            if (owner.isIndirect()) {
                const auto it = _pageByReference.find(owner.getObjGen());
                if (it != _pageByReference.end()) return it->second;
            }
        }
        if (!widget.isIndirect()) return -1;
        if (!_pageByAnnotation) {
            _pageByAnnotation.emplace();
            for (int index = 0; index < int(_pages.size()); ++index) {
                const std::optional<PdfObject> annotations = key(_pages[std::size_t(index)], "/Annots");
                if (!annotations || !annotations->isArray()) continue;
                for (const PdfObject& annotation : annotations->getArrayAsVector())
                    if (annotation.isIndirect()) _pageByAnnotation->emplace(annotation.getObjGen(), index);
            }
        }
        const auto it = _pageByAnnotation->find(widget.getObjGen());
        return it == _pageByAnnotation->end() ? -1 : it->second;
    }

    std::optional<std::array<double, 4>> rectangle(const std::optional<PdfObject>& array) const {
        if (!array || !array->isArray() || array->getArrayNItems() != 4) return std::nullopt;
        std::array<double, 4> values{};
        for (int i = 0; i < 4; ++i) {
            const PdfObject value = array->getArrayItem(i);
            if (!isThere(value) || !value.isNumber()) return std::nullopt;
            values[std::size_t(i)] = value.getNumericValue();
            if (!std::isfinite(values[std::size_t(i)])) return std::nullopt;
        }
        return std::array<double, 4>{std::min(values[0], values[2]), std::min(values[1], values[3]),
                                     std::max(values[0], values[2]), std::max(values[1], values[3])};
    }

    std::optional<PdfFieldBox> shownBox(const PdfObject& widget, int page) const {
        const auto rect = rectangle(key(widget, "/Rect"));
        if (!rect) return std::nullopt;
        std::array<double, 4> crop{0, 0, 612, 792};
        long long rotate = 0;
        if (page >= 0) {
            const PdfObject& dictionary = _pages[std::size_t(page)];
            for (const char* name : {"/CropBox", "/MediaBox"}) {
                if (const auto box = rectangle(inheritedKey(dictionary, name))) {
                    crop = *box;
                    break;
                }
            }
            const std::optional<PdfObject> rotation = inheritedKey(dictionary, "/Rotate");
            if (rotation && rotation->isInteger()) rotate = rotation->getIntValue();
        }
        return PdfSignatureReader::shownBox(*rect, crop, rotate);
    }

    PdfSignatureValue signatureValue(const PdfObject& value,
                                     std::optional<PdfDictionaryLocation> location) const {
        PdfSignatureValue result;
        result.location = location;
        if (const std::optional<PdfObject> type = key(value, "/Type"); type && type->isName())
            result.type = QString::fromStdString(bareName(*type));
        if (const std::optional<PdfObject> subFilter = key(value, "/SubFilter");
            subFilter && subFilter->isName())
            result.subFilter = QString::fromStdString(bareName(*subFilter));
        if (const std::optional<PdfObject> range = key(value, "/ByteRange"); range && range->isArray()) {
            std::vector<qint64> numbers;
            bool whole = true;
            for (const PdfObject& element : range->getArrayAsVector()) {
                if (!isThere(element) || !element.isInteger()) {
                    whole = false;
                    break;
                }
                numbers.push_back(static_cast<qint64>(element.getIntValue()));
            }
            if (whole) result.byteRange = std::move(numbers);
        }
        result.contents = stringBytes(key(value, "/Contents"));
        if (const std::optional<QByteArray> date = stringBytes(key(value, "/M")))
            result.signingDate = PdfSignatureReader::parsePdfDate(*date);
        if (const std::optional<PdfObject> name = key(value, "/Name"); name && name->isString())
            result.name = textOf(name);
        if (const std::optional<PdfObject> reason = key(value, "/Reason"); reason && reason->isString())
            result.reason = textOf(reason);
        return result;
    }

    bool isWidget(const PdfObject& node) const {
        if (key(node, "/T")) return false;
        const std::optional<PdfObject> subtype = key(node, "/Subtype");
        return (subtype && subtype->isName() && subtype->getName() == "/Widget") || key(node, "/Rect");
    }

    void terminalField(const PdfObject& node, const QString& kind, const std::optional<PdfObject>& value,
                       const std::optional<PdfDictionaryLocation>& location, std::vector<PdfFormField>& out) {
        PdfFormField field;
        field.kind = kind;
        field.name = textOf(key(node, "/T"));
        std::optional<PdfObject> widget;
        if (key(node, "/Rect") || !key(node, "/Kids")) {
            widget = node;
        } else if (const std::optional<PdfObject> kids = key(node, "/Kids"); kids->isArray()) {
            for (const PdfObject& kid : kids->getArrayAsVector()) {
                if (isThere(kid) && isDictionary(kid)) {
                    widget = kid;
                    break;
                }
            }
        }
        if (widget) {
            const int page = pageOfWidget(*widget);
            field.page = page + 1;
            field.box = shownBox(*widget, page);
        }
        if (field.isSignature() && value && isDictionary(*value))
            field.value = signatureValue(*value, location);
        out.push_back(std::move(field));
    }

    void walkField(const PdfObject& node, QString kind, std::optional<PdfObject> value,
                   std::optional<PdfDictionaryLocation> location, int depth, std::set<PdfObjectId>& seen,
                   std::vector<PdfFormField>& out) {
        if (!isThere(node) || !isDictionary(node) || depth > kMaxTreeDepth) return;
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
        if (const std::optional<PdfObject> type = key(node, "/FT"); type && type->isName())
            kind = QString::fromStdString(bareName(*type));
        if (node.hasEntry("/V")) {
            const PdfObject own = node.getKey("/V");
            value = isThere(own) ? std::optional<PdfObject>(own) : std::nullopt;
            location.reset();
            if (own.isIndirect() && isThere(own))
                location = PdfDictionaryLocation{own.getObjGen().number, own.getObjGen().generation, false};
            else if (!own.isIndirect() && node.isIndirect())
                location = PdfDictionaryLocation{node.getObjGen().number, node.getObjGen().generation, true};
        }
        std::vector<PdfObject> childFields;
        if (const std::optional<PdfObject> kids = key(node, "/Kids"); kids && kids->isArray()) {
            for (const PdfObject& kid : kids->getArrayAsVector())
                if (isThere(kid) && isDictionary(kid) && !isWidget(kid)) childFields.push_back(kid);
        }
        if (childFields.empty()) {
            terminalField(node, kind, value, location, out);
            return;
        }
        for (const PdfObject& child : childFields)
            walkField(child, kind, value, location, depth + 1, seen, out);
    }

    const PdfRevisionView& _view;
    const std::function<QString(const QByteArray&)>& _textOf;
    std::vector<PdfObject> _pages;
    std::map<PdfObjectId, int> _pageByReference;
    std::optional<std::map<PdfObjectId, int>> _pageByAnnotation;
};

// A page rotation as a multiple of 90 degrees in [0, 360); any other counts as none.
double normalizedRotation(long long rotate) {
    qint64 r = static_cast<qint64>(rotate % 360);
    if (r < 0) r += 360;
    return (r % 90 == 0) ? static_cast<double>(r) : 0.0;
}

}  // namespace

std::optional<PdfScannedForm> PdfFieldScanner::scan(const QByteArray& bytes,
                                                    const std::function<QString(const QByteArray&)>& textOf) {
    try {
        // A last startxref that names a section written before the last revision (a linearized file's
        // first section, or a later revision's chain gone astray) is left to PoDoFo, whose reading of such
        // a file is the one the analysis keeps.
        const qsizetype eof = bytes.lastIndexOf("%%EOF");
        const qsizetype previousEof = eof > 0 ? bytes.lastIndexOf("%%EOF", eof - 1) : -1;
        if (previousEof >= 0 && PdfObjectReader::startxrefBefore(bytes, eof) < previousEof)
            return std::nullopt;
        PdfObjectReader reader(bytes);
        return Walk(reader.latest(), textOf).read();
    } catch (const PdfReaderUnexpected&) {
        return std::nullopt;
    }
}

QString PdfFieldScanner::text(const QByteArray& bytes) {
    if (bytes.startsWith("\xfe\xff")) {
        QStringDecoder utf16(QStringConverter::Utf16BE);
        return utf16(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xef\xbb\xbf")) return QString::fromUtf8(bytes.mid(3));
    // PDFDocEncoding is Latin-1 but for these bytes (0x9f and 0xad have no character).
    static const char16_t low[8] = {0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc};
    static const char16_t high[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                      0x203a, 0x2212, 0x2030, 0x201e, 0x201c, 0x201d, 0x2018, 0x2019, 0x201a,
                                      0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017d, 0x0131,
                                      0x0142, 0x0153, 0x0161, 0x017e, 0xfffd, 0x20ac};
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(c);
        if (byte >= 0x18 && byte <= 0x1f)
            text.append(QChar(low[byte - 0x18]));
        else if (byte >= 0x80 && byte <= 0xa0)
            text.append(QChar(high[byte - 0x80]));
        else if (byte == 0xad)
            text.append(QChar(0xfffd));
        else
            text.append(QChar(byte));
    }
    return text;
}

// The pure parts of the signature reader, shared by our own reader and the PoDoFo reader.
PdfFieldBox PdfSignatureReader::shownBox(const std::array<double, 4>& rect, const std::array<double, 4>& crop,
                                         long long rotate) {
    const double rotation = normalizedRotation(rotate);
    const double width = crop[2] - crop[0];
    const double height = crop[3] - crop[1];
    // Unrotated page coordinates from the top-left corner of the crop box, then turned clockwise.
    const auto shown = [&](double x, double y) -> std::pair<double, double> {
        const double u = x - crop[0];
        const double v = crop[3] - y;
        if (rotation == 90) return {height - v, u};
        if (rotation == 180) return {width - u, height - v};
        if (rotation == 270) return {v, width - u};
        return {u, v};
    };
    const auto [x1, y1] = shown(rect[0], rect[1]);
    const auto [x2, y2] = shown(rect[2], rect[3]);
    return PdfFieldBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

std::optional<QDateTime> PdfSignatureReader::parsePdfDate(const QByteArray& raw) {
    QByteArray text = raw.trimmed();
    if (text.startsWith("D:")) text = text.mid(2);
    int at = 0;
    const auto digits = [&](int count, int& out) {
        if (at + count > text.size()) return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text.at(at + i);
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        out = value;
        at += count;
        return true;
    };
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (!digits(4, year)) return std::nullopt;
    // Month, day, hour, minutes and seconds are each optional, but only from the end.
    for (int* part : {&month, &day, &hour, &minute, &second}) {
        if (at >= text.size() || text.at(at) < '0' || text.at(at) > '9') break;
        if (!digits(2, *part)) return std::nullopt;
    }
    int offsetSeconds = 0;  // QTimeZone accepts offsets up to 14 hours either way
    if (at < text.size()) {
        const char sign = text.at(at++);
        if (sign == '+' || sign == '-') {
            int hours = 0, minutes = 0;
            if (!digits(2, hours)) return std::nullopt;
            if (at < text.size() && text.at(at) == '\'') ++at;
            if (at < text.size() && !digits(2, minutes)) return std::nullopt;
            if (hours > 14 || minutes > 59) return std::nullopt;
            offsetSeconds = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
        } else if (sign != 'Z') {
            return std::nullopt;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone(offsetSeconds));
}

}  // namespace velmora
