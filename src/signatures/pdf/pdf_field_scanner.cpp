// Form fields through our own object reader, or through qpdf where that reader gives up: one walk over the
// objects of the file's latest revision, whichever reads them.
#include "signatures/pdf/pdf_field_scanner.h"

#include <QStringDecoder>
#include <QTimeZone>
#include <array>
#include <cmath>
#include <map>
#include <qpdf/QPDFExc.hh>
#include <set>
#include <type_traits>

#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_object_reader.h"
#include "signatures/pdf/pdf_page_tree.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora {

namespace {

// Depth 0 is a field listed in /Fields itself, so a node at depth 64 is still read and one at 65
// is dropped with its kids. The set of references already seen cannot replace this limit, because
// kids written directly inside /Kids have no reference to remember.
constexpr int kMaxTreeDepth = 64;
// Counts the dictionaries looked at on the way up, the page itself included. It is what ends the
// climb when /Parent entries form a ring, since inheritedKey keeps no record of the nodes it has
// passed.
constexpr int kMaxParentHops = 64;

// What the walk asks of a reader beyond an object's value, through our own reader: an object the revision
// holds where its row says, an entry a dictionary writes (a null included), a string that readers may
// read more than one way (left to qpdf). Anything the reader does not expect ends the walk
// (PdfReaderUnexpected), and qpdf reads the file.
struct OwnReading {
    static bool held(PdfObject value) { return !value.isMissing(); }
    static bool writes(PdfObject dictionary, const char* key) { return dictionary.hasEntry(key); }
    static void checkString(PdfObject value) {
        if (value.hasAmbiguousWriting()) throw PdfReaderUnexpected("a string written ambiguously");
    }
    template <typename Read>
    static void leniently(Read&& read) {
        // Nothing is caught here: a PdfReaderUnexpected thrown for one entry leaves the whole walk
        // and makes scan return nullopt, so a form read halfway is dropped rather than returned.
        read();
    }
};

// The same through qpdf: an object its table holds (and not one whose row names a slot of an object stream
// that does not hold it), an entry written whatever its value. A step that qpdf cannot read (a damaged
// object) is passed over, so that one damaged field never hides the others.
struct QpdfReading {
    // Both pointers borrow local variables of scanWithQpdf, which have to outlive the walk. For an
    // indirect value, held follows them without a check, so both must be set before the walk
    // starts.
    const std::map<QPDFObjGen, QPDFXRefEntry>* table = nullptr;
    const std::set<QPDFObjGen>* dropped = nullptr;

    bool held(QPDFObjectHandle value) const {
        // A direct value sits inside the object that holds it and has no table row of its own to
        // look up.
        if (!value.isIndirect()) return true;
        const QPDFObjGen id = value.getObjGen();
        return table->count(id) > 0 && dropped->count(id) == 0;
    }
    static bool writes(QPDFObjectHandle dictionary, const char* key) {
        // hasKey answers no for an entry whose value is null, so the dictionary's own map is asked
        // as well. walkField depends on it: a /V written as null has to replace the inherited
        // value.
        return dictionary.hasKey(key) || dictionary.getDictAsMap().count(key) > 0;
    }
    static void checkString(QPDFObjectHandle) {}
    template <typename Read>
    static void leniently(Read&& read) {
        // What `read` stored before it threw stays stored. A caller that must not keep half a
        // result therefore fills a local first and assigns it as the last step, as signatureValue
        // does for /ByteRange.
        try {
            read();
        } catch (const std::exception&) {
        }
    }
};

// The walk over handles `H` of a reader that `Reading` describes. A value "that is there" is an entry the
// dictionary writes (a null included) whose reference, if any, names an object the revision holds.
template <typename H, typename Reading>
class Walk {
public:
    using Id = std::decay_t<decltype(std::declval<H>().getObjGen())>;

    explicit Walk(Reading reading) : _reading(reading) {}

    // The pages and fields of the document whose trailer is `trailer`.
    PdfScannedForm read(H trailer) {
        H root = trailer.getKey("/Root");
        // No leniently surrounds this check, so a document without a usable catalog ends the walk
        // with either reader instead of giving an empty form.
        if (!root.isIndirect() || !isThere(root) || !root.isDictionary())
            throw PdfReaderUnexpected("no catalog");
        // The pages come before the fields because terminalField turns a widget into a page number
        // through _pages and _pageByReference, which would still be empty otherwise.
        collectPages(key(root, "/Pages"));
        PdfScannedForm form;
        form.pageCount = int(_pages.size());
        const std::optional<H> acroForm = dictionaryKey(root, "/AcroForm");
        const std::optional<H> list = acroForm ? key(*acroForm, "/Fields") : std::nullopt;
        if (!list || !H(*list).isArray()) return form;
        // One set serves the whole walk, so a field reached twice by reference, through two lists
        // or a ring of /Kids, is reported once.
        std::set<Id> fieldsSeen;
        for (H field : H(*list).getArrayAsVector())
            _reading.leniently(
                [&] { walkField(field, QString(), std::nullopt, std::nullopt, 0, fieldsSeen, form.fields); });
        return form;
    }

private:
    bool isThere(H value) const { return _reading.held(value); }

    // Takes an optional so that lookups can be chained: a dictionary that is absent, not held or
    // of another type simply gives no value.
    std::optional<H> key(std::optional<H> dictionary, const char* name) const {
        if (!dictionary || !isThere(*dictionary) || !dictionary->isDictionary() ||
            !_reading.writes(*dictionary, name))
            return std::nullopt;
        // A null value passes as there; only a reference to an object the revision does not hold
        // counts as absent.
        const H value = dictionary->getKey(name);
        return isThere(value) ? std::optional<H>(value) : std::nullopt;
    }

    std::optional<H> dictionaryKey(std::optional<H> dictionary, const char* name) const {
        std::optional<H> value = key(dictionary, name);
        return value && value->isDictionary() ? value : std::nullopt;
    }

    std::optional<H> inheritedKey(std::optional<H> page, const char* name) const {
        for (int hop = 0; page && hop < kMaxParentHops; ++hop) {
            // The page's own entry wins, then that of the nearest ancestor.
            if (std::optional<H> value = key(page, name)) return value;
            page = dictionaryKey(page, "/Parent");
        }
        return std::nullopt;
    }

    std::optional<QByteArray> stringBytes(std::optional<H> value) const {
        if (!value || !value->isString()) return std::nullopt;
        // Has to run before the value is used: with our own reader it throws for a string with
        // more than one reading, which hands the file to qpdf instead of settling on one of them.
        _reading.checkString(*value);
        const std::string bytes = value->getStringValue();
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    QString textOf(std::optional<H> value) const {
        const std::optional<QByteArray> bytes = stringBytes(value);
        return bytes && !bytes->isEmpty() ? PdfFieldScanner::text(*bytes) : QString();
    }

    // getName keeps the leading slash, so "/Sig" gives "Sig". The name must have at least that
    // slash.
    static std::string bareName(H name) { return name.getName().substr(1); }

    static bool isNamed(std::optional<H> value, const char* name) {
        return value && value->isName() && value->getName() == name;
    }

    // The pages as viewers count them (see pdf_page_tree.h). A node the reader cannot read is passed over.
    void collectPages(std::optional<H> root) {
        if (!root) return;
        // What walkPageTree asks about a node. Each answer made under leniently starts as no (no
        // node, no page, no kids, no reference), so with qpdf an unreadable node answers no
        // instead of stopping the count of the pages after it.
        struct Access {
            const Walk& walk;
            bool isNode(H node) const {
                bool node_ = false;
                walk._reading.leniently([&] { node_ = walk.isThere(node) && node.isDictionary(); });
                return node_;
            }
            bool isPage(H node) const {
                bool page = false;
                walk._reading.leniently([&] { page = isNamed(walk.key(node, "/Type"), "/Page"); });
                return page;
            }
            std::optional<std::vector<H>> kids(H node) const {
                std::optional<std::vector<H>> items;
                walk._reading.leniently([&] {
                    const std::optional<H> kids = walk.key(node, "/Kids");
                    if (kids && H(*kids).isArray()) items = H(*kids).getArrayAsVector();
                });
                return items;
            }
            bool isReference(H kid) const {
                bool reference = false;
                walk._reading.leniently([&] { reference = kid.isIndirect() && walk.isThere(kid); });
                return reference;
            }
            std::optional<Id> id(H node) const {
                return node.isIndirect() ? std::optional<Id>(node.getObjGen()) : std::nullopt;
            }
        };
        walkPageTree(*root, Access{*this}, [this](const H& page, const std::vector<H>&) {
            // The index is the number of pages already collected, so this has to come before
            // push_back. emplace keeps the first index: an object that serves as both page 0 and
            // page 3 is found as page 0.
            if (page.isIndirect()) _pageByReference.emplace(page.getObjGen(), int(_pages.size()));
            _pages.push_back(page);
        });
    }

    // The zero-based page of a widget, or -1. /P is tried first, being a single lookup; where it
    // is missing or names no collected page, the pages' /Annots are searched for the widget's
    // reference. A widget written directly has no reference, so only /P can place it.
    int pageOfWidget(H widget) {
        int page = -1;
        _reading.leniently([&] {
            if (!_reading.writes(widget, "/P")) return;
            H owner = widget.getKey("/P");
            if (!owner.isIndirect()) return;
            const auto it = _pageByReference.find(owner.getObjGen());
            if (it != _pageByReference.end()) page = it->second;
        });
        if (page >= 0 || !widget.isIndirect()) return page;
        // Built for the first widget that /P does not place and kept for the later ones, so the
        // pages' /Annots are gone through once per walk at most. The optional tells "not built
        // yet" from "built and empty".
        if (!_pageByAnnotation) {
            _pageByAnnotation.emplace();
            for (int index = 0; index < int(_pages.size()); ++index) {
                _reading.leniently([&] {
                    const std::optional<H> annotations = key(_pages[std::size_t(index)], "/Annots");
                    if (!annotations || !H(*annotations).isArray()) return;
                    // An annotation that two pages list counts for the earlier one, since emplace
                    // does not overwrite.
                    for (H annotation : H(*annotations).getArrayAsVector())
                        if (annotation.isIndirect())
                            _pageByAnnotation->emplace(annotation.getObjGen(), index);
                });
            }
        }
        const auto it = _pageByAnnotation->find(widget.getObjGen());
        return it == _pageByAnnotation->end() ? -1 : it->second;
    }

    // Four finite numbers or nothing. The corners may be written in either order: [200 750 100
    // 700] gives {100, 700, 200, 750}, so callers can rely on the lower left corner coming first.
    std::optional<std::array<double, 4>> rectangle(std::optional<H> array) const {
        if (!array || !array->isArray() || array->getArrayNItems() != 4) return std::nullopt;
        std::array<double, 4> values{};
        for (int i = 0; i < 4; ++i) {
            H value = array->getArrayItem(i);
            if (!isThere(value) || !value.isNumber()) return std::nullopt;
            values[std::size_t(i)] = value.getNumericValue();
            if (!std::isfinite(values[std::size_t(i)])) return std::nullopt;
        }
        return std::array<double, 4>{std::min(values[0], values[2]), std::min(values[1], values[3]),
                                     std::max(values[0], values[2]), std::max(values[1], values[3])};
    }

    std::optional<PdfFieldBox> shownBox(H widget, int page) const {
        const auto rect = rectangle(key(widget, "/Rect"));
        if (!rect) return std::nullopt;
        // Used as it stands when the widget's page is unknown, or when the page has no usable box
        // of its own or from an ancestor.
        std::array<double, 4> crop{0, 0, 612, 792};
        long long rotate = 0;
        if (page >= 0) {
            const H& dictionary = _pages[std::size_t(page)];
            // A /CropBox found on an ancestor wins over a /MediaBox of the page itself. One that
            // is not four finite numbers is passed over and the next name is tried.
            for (const char* name : {"/CropBox", "/MediaBox"}) {
                if (const auto box = rectangle(inheritedKey(dictionary, name))) {
                    crop = *box;
                    break;
                }
            }
            std::optional<H> rotation = inheritedKey(dictionary, "/Rotate");
            if (rotation && rotation->isInteger()) rotate = rotation->getIntValue();
        }
        return PdfSignatureReader::shownBox(*rect, crop, rotate);
    }

    PdfSignatureValue signatureValue(H value, std::optional<PdfDictionaryLocation> location) const {
        PdfSignatureValue result;
        result.location = location;
        // Each entry is read under a leniently of its own, so with qpdf a damaged /Reason costs
        // the reason alone and the other entries are still filled in.
        _reading.leniently([&] {
            if (std::optional<H> type = key(value, "/Type"); type && type->isName())
                result.type = QString::fromStdString(bareName(*type));
        });
        _reading.leniently([&] {
            if (std::optional<H> subFilter = key(value, "/SubFilter"); subFilter && subFilter->isName())
                result.subFilter = QString::fromStdString(bareName(*subFilter));
        });
        _reading.leniently([&] {
            std::optional<H> range = key(value, "/ByteRange");
            if (!range || !range->isArray()) return;
            // Collected aside and moved into the result only when complete: a range of [0 840 /X
            // 200] returns at /X and leaves byteRange untouched, rather than holding two of its
            // numbers.
            std::vector<qint64> numbers;
            for (H element : range->getArrayAsVector()) {
                if (!isThere(element) || !element.isInteger()) return;
                numbers.push_back(static_cast<qint64>(element.getIntValue()));
            }
            result.byteRange = std::move(numbers);
        });
        // Kept as bytes, not turned into text, because the value is binary. A missing entry stays
        // apart from an empty string.
        _reading.leniently([&] { result.contents = stringBytes(key(value, "/Contents")); });
        _reading.leniently([&] {
            if (const std::optional<QByteArray> date = stringBytes(key(value, "/M")))
                result.signingDate = PdfSignatureReader::parsePdfDate(*date);
        });
        _reading.leniently([&] {
            if (std::optional<H> name = key(value, "/Name"); name && name->isString())
                result.name = textOf(name);
        });
        _reading.leniently([&] {
            if (std::optional<H> reason = key(value, "/Reason"); reason && reason->isString())
                result.reason = textOf(reason);
        });
        return result;
    }

    // A kid without a name of its own that is a widget annotation (or at least has a rectangle).
    bool isWidget(H node) const {
        // A kid with /T is a field even when it also has a /Rect, as when field and widget share
        // one dictionary, so the name is tested before the rectangle.
        if (key(node, "/T")) return false;
        return isNamed(key(node, "/Subtype"), "/Widget") || key(node, "/Rect");
    }

    void terminalField(H node, const QString& kind, std::optional<H> value,
                       const std::optional<PdfDictionaryLocation>& location, std::vector<PdfFormField>& out) {
        PdfFormField field;
        field.kind = kind;
        _reading.leniently([&] { field.name = textOf(key(node, "/T")); });
        std::optional<H> widget;
        _reading.leniently([&] {
            // A field with a rectangle, or without kids, is its own widget. Otherwise the first
            // kid that is a dictionary stands for the field: one shown on pages 2 and 5, in that
            // order of kids, is reported on page 2.
            if (key(node, "/Rect") || !key(node, "/Kids")) {
                widget = node;
                return;
            }
            H kids = *key(node, "/Kids");
            if (!kids.isArray()) return;
            for (H kid : kids.getArrayAsVector()) {
                if (isThere(kid) && kid.isDictionary()) {
                    widget = kid;
                    return;
                }
            }
        });
        if (widget) {
            int page = -1;
            _reading.leniently([&] { page = pageOfWidget(*widget); });
            // pageOfWidget counts from 0 with -1 for unknown, while field.page counts from 1, so
            // an unknown page becomes 0.
            field.page = page + 1;
            _reading.leniently([&] { field.box = shownBox(*widget, page); });
        }
        if (field.isSignature() && value && value->isDictionary())
            field.value = signatureValue(*value, location);
        out.push_back(std::move(field));
    }

    // `location`: where the dictionary of `value` sits (see PdfDictionaryLocation).
    void walkField(H node, QString kind, std::optional<H> value,
                   std::optional<PdfDictionaryLocation> location, int depth, std::set<Id>& seen,
                   std::vector<PdfFormField>& out) {
        if (!isThere(node) || !node.isDictionary() || depth > kMaxTreeDepth) return;
        // insert reports false for a reference walked before, which stops a ring of /Kids from
        // being followed round again.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
        // kind, value and location are this call's own copies: what the node sets here is handed
        // down to its kids but does not reach its siblings. seen and out are shared.
        _reading.leniently([&] {
            if (std::optional<H> type = key(node, "/FT"); type && type->isName())
                kind = QString::fromStdString(bareName(*type));
        });
        _reading.leniently([&] {
            // A /V that is written replaces the inherited one even when it is null or refers to
            // nothing. Clearing location along with it keeps the parent's location from being
            // paired with a value that is no longer the parent's.
            if (!_reading.writes(node, "/V")) return;
            H own = node.getKey("/V");
            value = isThere(own) ? std::optional<H>(own) : std::nullopt;
            location.reset();
            // "/V 12 0 R" gives {12, 0, false}: the dictionary is object 12 itself. A /V written
            // inside field object 7 gives {7, 0, true}. A direct value in a direct field has no
            // object to name and gets no location.
            if (own.isIndirect() && isThere(own))
                location = PdfDictionaryLocation{own.getObjGen().getObj(), own.getObjGen().getGen(), false};
            else if (!own.isIndirect() && node.isIndirect())
                location = PdfDictionaryLocation{node.getObjGen().getObj(), node.getObjGen().getGen(), true};
        });
        // Gathered in full before going deeper, because the list decides what the node is: without
        // a kid that is a field, the node is itself the field to report; with at least one, it
        // only groups them and passes its entries down.
        std::vector<H> childFields;
        _reading.leniently([&] {
            const std::optional<H> kids = key(node, "/Kids");
            if (!kids || !H(*kids).isArray()) return;
            for (H kid : H(*kids).getArrayAsVector())
                if (isThere(kid) && kid.isDictionary() && !isWidget(kid)) childFields.push_back(kid);
        });
        if (childFields.empty()) {
            _reading.leniently([&] { terminalField(node, kind, value, location, out); });
            return;
        }
        for (H child : childFields)
            _reading.leniently([&] { walkField(child, kind, value, location, depth + 1, seen, out); });
    }

    Reading _reading;
    // In the order viewers count them; the position here is the zero-based page number that both
    // maps below store.
    std::vector<H> _pages;
    std::map<Id, int> _pageByReference;
    std::optional<std::map<Id, int>> _pageByAnnotation;
};

// A page rotation as a multiple of 90 degrees in [0, 360); any other counts as none.
double normalizedRotation(long long rotate) {
    // The remainder keeps the sign of `rotate`, hence the correction: -90 stays -90 and becomes
    // 270, 450 becomes 90, and 45 ends as 0.
    qint64 r = static_cast<qint64>(rotate % 360);
    if (r < 0) r += 360;
    return (r % 90 == 0) ? static_cast<double>(r) : 0.0;
}

SignatureException unreadable(const QString& reason) {
    return SignatureException(QStringLiteral("PDF.READ"), QStringLiteral("PDF not readable: ") + reason);
}

SignatureException passwordNeeded() {
    return SignatureException(QStringLiteral("PDF.PASSWORD"),
                              QStringLiteral("The document is protected by a password"));
}

}  // namespace

std::optional<PdfScannedForm> PdfFieldScanner::scan(const QByteArray& bytes) {
    try {
        // Inside the try because making the reader and asking for its latest revision can already
        // meet something unexpected. The reader stays alive until the walk over its objects is
        // done.
        PdfObjectReader reader(bytes);
        return scan(reader.latest());
    } catch (const PdfReaderUnexpected&) {
        return std::nullopt;
    }
}

std::optional<PdfScannedForm> PdfFieldScanner::scan(const PdfRevisionView& revision) {
    try {
        return Walk<PdfObject, OwnReading>(OwnReading()).read(revision.trailer());
    } catch (const PdfReaderUnexpected&) {
        return std::nullopt;
    }
}

PdfScannedForm PdfFieldScanner::scanWithQpdf(const QByteArray& bytes,
                                             const std::function<bool()>& needsPassword) {
    // Called only after a failure, and not where qpdf itself reports a password error, so a file
    // that opens never pays for this check.
    const auto passwordWanted = [&] {
        return needsPassword ? needsPassword() : PdfRevisions::needsPassword(bytes);
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // A file whose object table cannot be followed is not rebuilt here by qpdf's own rules: the analysis
        // reads it again with the table rebuilt as viewers rebuild it (PdfRevisions::withRebuiltTable).
        pdf.setAttemptRecovery(false);
        // Reads the object table at once, so the recovery setting has to be made before it. qpdf
        // reads from the buffer without copying it, so `bytes` must stay alive and unchanged as
        // long as `pdf`.
        pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
        const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
        const std::set<QPDFObjGen> dropped = pdf_revisions::dropMisplacedCompressed(pdf, table);
        return Walk<QPDFObjectHandle, QpdfReading>(QpdfReading{&table, &dropped}).read(pdf.getTrailer());
    } catch (const QPDFExc& e) {
        // The password is considered before qpdf's reason, so that a protected file which fails
        // with some other error still makes the caller ask for a password.
        if (e.getErrorCode() == qpdf_e_password || passwordWanted()) throw passwordNeeded();
        throw unreadable(QString::fromStdString(e.getMessageDetail()));
    } catch (const std::exception& e) {
        if (passwordWanted()) throw passwordNeeded();
        throw unreadable(QString::fromUtf8(e.what()));
    }
}

QString PdfFieldScanner::text(const QByteArray& bytes) {
    // The marks are looked for first because their bytes are characters of PDFDocEncoding too: FE
    // FF would otherwise read as two accented letters in front of the text.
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
        // Taken as unsigned first: where char is signed, bytes from 0x80 up are negative and would
        // miss the ranges below. Byte 0x92 gives high[18], the trade mark sign.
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

// The pure parts of the signature reader.
PdfFieldBox PdfSignatureReader::shownBox(const std::array<double, 4>& rect, const std::array<double, 4>& crop,
                                         long long rotate) {
    // With a crop of {0, 0, 612, 792} the rectangle {100, 700, 200, 750} is shown unturned from
    // (100, 42) to (200, 92). With a rotation of 90 it goes from (700, 100) to (750, 200), on a
    // page now 792 wide.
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
    // Flipping the y axis and turning change which corner holds the smaller values, so they are
    // sorted again.
    return PdfFieldBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

std::optional<QDateTime> PdfSignatureReader::parsePdfDate(const QByteArray& raw) {
    // "D:20240315093000+01'00'" gives 15 March 2024, 09:30:00 at 3600 seconds from UTC; "D:2024"
    // gives 1 January 2024, 00:00:00 UTC. Only the year is required.
    QByteArray text = raw.trimmed();
    if (text.startsWith("D:")) text = text.mid(2);
    int at = 0;
    // Reads exactly `count` digits. On failure neither `at` nor `out` moves, so a default such as
    // month 1 survives.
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
        // Anything but a digit ends the parts and is left for the time zone: "202403+02" is 1
        // March at two hours. A lone digit, as in "20243", makes the whole date fail.
        if (at >= text.size() || text.at(at) < '0' || text.at(at) > '9') break;
        if (!digits(2, *part)) return std::nullopt;
    }
    int offsetSeconds = 0;  // QTimeZone accepts offsets up to 14 hours either way
    if (at < text.size()) {
        const char sign = text.at(at++);
        if (sign == '+' || sign == '-') {
            int hours = 0, minutes = 0;
            if (!digits(2, hours)) return std::nullopt;
            // The apostrophe between hours and minutes may be missing, and what follows the
            // minutes is not looked at.
            if (at < text.size() && text.at(at) == '\'') ++at;
            if (at < text.size() && !digits(2, minutes)) return std::nullopt;
            if (hours > 14 || minutes > 59) return std::nullopt;
            // "-05'30'" gives -(18000 + 1800) = -19800: the sign applies to the minutes as well.
            offsetSeconds = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
        } else if (sign != 'Z') {
            return std::nullopt;
        }
    }
    // The digits were not checked for range above; month 13 or 30 February is turned down here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone(offsetSeconds));
}

}  // namespace velmora
