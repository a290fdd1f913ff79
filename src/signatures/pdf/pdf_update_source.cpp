#include "signatures/pdf/pdf_update_source.h"

// qpdf without its PointerHolder transition warnings: only std::shared_ptr is used here.
#define POINTERHOLDER_TRANSITION 4
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <string>
#include <variant>

#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_form_appearance.h"
#include "signatures/pdf/pdf_form_redrawing.h"
#include "signatures/pdf/pdf_object_scanner.h"
#include "signatures/pdf/pdf_original_objects.h"
#include "signatures/pdf/pdf_page_tree.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "signatures/pdf/pdf_update_keeper.h"
#include "signatures/pdf/pdf_used_numbers.h"

namespace velmora {

namespace {

using Handle = QPDFObjectHandle;
using TextChange = std::function<std::optional<QByteArray>(QByteArrayView)>;

// A trailer's /Size above this is beyond what PDF readers take (their limit of indirect objects): the
// numbers the table holds count then.
constexpr long long kHighestNumber = kPdfHighestObjectNumber;

const QString kDamagedMessage = QStringLiteral(
    "The PDF is damaged so that viewers may show it differently: save it again from a viewer (print it to a "
    "PDF, or export it) before signing it");

[[noreturn]] void fail(const QString& message) {
    throw SignatureException(QString::fromLatin1(PdfSignatureWriter::kRefusedCode), message);
}

// `data` read by qpdf as its cross-reference data gives it, never rebuilt its own way: where that cannot be
// followed, or an object is not where it says, it fails.
std::unique_ptr<QPDF> openDocument(const char* data, qsizetype size) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    pdf->processMemoryFile("document", data, static_cast<size_t>(size));
    return pdf;
}

[[noreturn]] void failReading(const std::exception& e) {
    if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&e)) {
        if (qpdf->getErrorCode() == qpdf_e_password)
            throw SignatureException(
                QString::fromLatin1(PdfSignatureWriter::kProtectedCode),
                QStringLiteral("The document is protected by a password and cannot be signed"));
        fail(QStringLiteral("The document cannot be read as a PDF (%1)")
                 .arg(QString::fromStdString(qpdf->getMessageDetail())));
    }
    fail(QStringLiteral("The document cannot be read as a PDF (%1)").arg(QString::fromUtf8(e.what())));
}

// A box array [x1 y1 x2 y2] of four numbers, normalised; none for anything else.
std::optional<PdfPageBox> boxOf(Handle value) {
    if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
        Handle item = value.getArrayItem(i);
        if (!item.isNumber()) return std::nullopt;
        v[size_t(i)] = item.getNumericValue();
        if (!std::isfinite(v[size_t(i)])) return std::nullopt;
    }
    return PdfPageBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]),
                      std::abs(v[3] - v[1])};
}

// `box` clipped to `within`, as a viewer shows the crop box.
PdfPageBox clipped(const PdfPageBox& box, const PdfPageBox& within) {
    const double left = std::max(box.left, within.left);
    const double bottom = std::max(box.bottom, within.bottom);
    const double right = std::min(box.left + box.width, within.left + within.width);
    const double top = std::min(box.bottom + box.height, within.bottom + within.height);
    if (right <= left || top <= bottom) return within;
    return {left, bottom, right - left, top - bottom};
}

bool isNamed(Handle value, const char* name) {
    return value.isName() && value.getName() == name;
}

QByteArray referenceText(PdfObjectNumber id) {
    return QByteArray::number(id.number) + ' ' + QByteArray::number(id.generation) + " R";
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

struct PdfUpdateSource::Impl {
    struct Page {
        Handle object;
        PdfPageBox crop;
    };

    // An object the update writes again: what it must read as (a copy apart from the document, changed),
    // and its text as written with the same changes put in, while that can be kept.
    struct Rewrite {
        PdfObjectNumber id;
        Handle expected;
        std::optional<QByteArray> text;
    };

    QByteArrayView bytes;
    // The bytes with a tail that makes qpdf rebuild the table, when it is rebuilt.
    QByteArray rebuiltBytes;
    std::unique_ptr<QPDF> pdf;
    bool rebuilt = false;
    // Whether the document information dictionary is that only (see PdfRevisions::informationOnly).
    bool informationOnly = false;
    std::map<QPDFObjGen, QPDFXRefEntry> table;
    Handle trailer;
    std::vector<Page> pages;
    std::unique_ptr<PdfOriginalObjects> originals;
    std::vector<Rewrite> rewrites;
    // The objects of a last update readers of its table alone do not see, written again (see
    // takeUnseenUpdate).
    std::vector<std::pair<int, int>> unseen;

    void open() {
        // The chain as written, when qpdf can follow it.
        bool chainRead = false;
        try {
            pdf = openDocument(bytes.data(), bytes.size());
            table = pdf->getXRefTable();
            chainRead = true;
        } catch (const QPDFExc& e) {
            if (e.getErrorCode() == qpdf_e_password) failReading(e);
        } catch (const std::exception&) {
        }
        PdfRevisions revisions(QByteArray::fromRawData(bytes.data(), bytes.size()));
        // A document that viewers may read more than one way where it shows anything (what its catalog
        // reaches) is refused: whichever reading the update were written from, some viewer would show
        // another. Where qpdf cannot follow the chain, the document is read rebuilt below: that reading must
        // agree too.
        if (const std::optional<QString> differs = revisions.readingsDiffer(!chainRead)) {
            if (!chainRead || !takeUnseenUpdate(revisions))
                throw SignatureException(
                    QString::fromLatin1(PdfSignatureWriter::kDamagedCode),
                    kDamagedMessage + QStringLiteral(" (") + *differs + QLatin1Char(')'));
        }
        // Where viewers cannot follow the chain, or an object they fetch is not where it says, they rebuild
        // the object table from the objects the file holds: the document is then read as the analysis
        // rebuilds it.
        rebuilt = !chainRead || revisions.rebuiltByViewers();
        if (rebuilt) {
            PdfRebuiltDocument document = revisions.rebuiltDocument();
            if (document.ambiguity)
                throw SignatureException(
                    QString::fromLatin1(PdfSignatureWriter::kDamagedCode),
                    kDamagedMessage + QStringLiteral(" (") + *document.ambiguity + QLatin1Char(')'));
            if (document.bytes.isEmpty())
                fail(QStringLiteral("The document cannot be read as a PDF (no trailer names its catalog)"));
            rebuiltBytes = std::move(document.bytes);
            try {
                pdf = openDocument(rebuiltBytes.constData(), rebuiltBytes.size());
                table = pdf->getXRefTable();
            } catch (const std::exception& e) {
                failReading(e);
            }
        }
        if (pdf->isEncrypted())
            throw SignatureException(
                QString::fromLatin1(PdfSignatureWriter::kProtectedCode),
                QStringLiteral("The document is encrypted; encrypted documents cannot be signed"));
        informationOnly = revisions.informationOnly();
        trailer = pdf->getTrailer();
        const QByteArrayView read = rebuilt ? QByteArrayView(rebuiltBytes) : bytes;
        originals = std::make_unique<PdfOriginalObjects>(read, *pdf);
        try {
            Handle catalog = trailer.getKey("/Root");
            if (catalog.isDictionary()) walkPages(catalog.getKey("/Pages"));
        } catch (const std::exception& e) {
            fail(QStringLiteral("The document's pages cannot be read (%1)").arg(QString::fromUtf8(e.what())));
        }
    }

    // One exception to the refusal of a document its readers read more than one way: a last update of a
    // classic table with a cross-reference stream beside it (/XRefStm), such as another signer's tool
    // appends to add its signature, that readers of the table alone do not see at all. It is signed when
    //  - every object reachable from the catalog that the readings take differently is read one way by every
    //    reader of the stream and, by every reader of the table alone, as the revision before the update read
    //    it (PdfRevisions::updateUnseenBesideTable): the two readings are that revision and the update, and
    //  - the update, judged as the analysis judges a later revision after a signature that signs the revision
    //    before it, adds nothing beyond what signing adds (signature fields with their values, widgets and
    //    appearances, the form's /Fields and /SigFlags, the page's /Annots grown by those widgets): so the
    //    readings differ in nothing but signatures. A value the update gives a field counts as a signature
    //    here whatever its CMS holds: no viewer draws a value, and whether it verifies is for the analysis.
    // The document is then written from the stream's reading (qpdf's), and the signature's update writes
    // again each of those objects as a plain object of its own table (keepForEveryReader), so that after it
    // every reader, of the table alone or of the stream, reads the one document the stream's readers read.
    // An update that changes anything else for the stream's readers (another amount drawn, say) is refused.
    bool takeUnseenUpdate(PdfRevisions& revisions) {
        std::optional<PdfUnseenUpdate> update = revisions.updateUnseenBesideTable();
        if (!update) return false;
        PdfRevisions judged(QByteArray::fromRawData(bytes.data(), bytes.size()));
        judged.setValueCheck([](const PdfGivenValue&) { return PdfValueKind::signature; });
        if (judged.firstChangeAfter(update->before)) return false;
        unseen = std::move(update->objects);
        return true;
    }

    // Writes again, as they read, the objects readers of a table alone did not see (see takeUnseenUpdate)
    // that the update does not change already: a dictionary or an array as any rewrite, a stream with its
    // data as stored, an object the stream's readers find nothing under as null (which every reader takes for
    // nothing).
    void keepForEveryReader(std::vector<PdfUpdateObject>& kept) {
        for (const auto& id : unseen) {
            // Named copies, not a structured binding: the lambda below captures them.
            const int number = id.first;
            const int generation = id.second;
            const bool rewritten = std::any_of(rewrites.begin(), rewrites.end(), [&](const Rewrite& rewrite) {
                return rewrite.id.number == number && rewrite.id.generation == generation;
            });
            if (rewritten) continue;
            Handle object = pdf->getObjectByID(number, generation);
            if (object.isStream()) {
                std::shared_ptr<Buffer> data = object.getRawStreamData();
                Handle dictionary = Handle::parse(pdf.get(), object.getDict().unparse());
                dictionary.replaceKey("/Length", Handle::newInteger(qint64(data->getSize())));
                kept.push_back({{number, generation},
                                bytesOf(dictionary.unparse()) + "\nstream\n" +
                                    QByteArray(reinterpret_cast<const char*>(data->getBuffer()),
                                               qsizetype(data->getSize())) +
                                    "\nendstream"});
            } else if (object.isDictionary() || object.isArray()) {
                rewriteOf(object, "object");
            } else {
                kept.push_back({{number, generation}, bytesOf(object.unparseResolved())});
            }
        }
    }

    // The pages as viewers count them (see pdf_page_tree.h), each with the boxes it inherits along the tree.
    void walkPages(Handle root) {
        struct Access {
            bool isNode(Handle node) const { return node.isDictionary(); }
            bool isPage(Handle node) const { return isNamed(node.getKey("/Type"), "/Page"); }
            std::optional<std::vector<Handle>> kids(Handle node) const {
                Handle kids = node.getKey("/Kids");
                if (!kids.isArray()) return std::nullopt;
                return kids.getArrayAsVector();
            }
            bool isReference(Handle kid) const { return kid.isIndirect(); }
            std::optional<QPDFObjGen> id(Handle node) const {
                return node.isIndirect() ? std::optional<QPDFObjGen>(node.getObjGen()) : std::nullopt;
            }
        };
        const PdfPageBox letter{0, 0, 612, 792};
        walkPageTree(root, Access{}, [&](Handle page, const std::vector<Handle>& path) {
            std::optional<PdfPageBox> media;
            std::optional<PdfPageBox> crop;
            for (Handle node : path) {
                if (auto own = boxOf(node.getKey("/MediaBox"))) media = own;
                if (auto own = boxOf(node.getKey("/CropBox"))) crop = own;
            }
            if (auto own = boxOf(page.getKey("/MediaBox"))) media = own;
            if (auto own = boxOf(page.getKey("/CropBox"))) crop = own;
            addPage(page, media, crop, letter);
        });
    }

    void addPage(Handle page, std::optional<PdfPageBox> media, std::optional<PdfPageBox> crop,
                 const PdfPageBox& fallback) {
        const PdfPageBox mediaBox = media.value_or(fallback);
        pages.push_back({page, crop ? clipped(*crop, mediaBox) : mediaBox});
    }

    Handle reference(PdfObjectNumber id) {
        return Handle::parse(pdf.get(), "[" + referenceText(id).toStdString() + "]").getArrayItem(0);
    }

    // Gives each widget of `form` that would show otherwise once viewers no longer draw its fields anew
    // the appearance drawn from its value (pdf_form_appearance.h): a stream numbered from `nextNumber`
    // among `made`, the widget rewritten to show it (the appearances of its other states kept). Throws
    // PdfFieldRefusal for a field that cannot be drawn so, "PDF.FIELDS" where the fields cannot be walked.
    void drawFields(Handle form, int& nextNumber, std::vector<PdfUpdateObject>& made) {
        using namespace form_redrawing;
        Handle resources = form.getKey("/DR");
        const std::optional<std::string> stopped =
            visitShownWidgets(form, [&](const ShownWidget<Handle>& shown) -> std::optional<std::string> {
                if (!widgetDrawnOtherwise(shown)) return std::nullopt;
                const FieldToDraw field{shown.widget,   shown.name,      shown.type,
                                        shown.flags,    shown.value,     shown.defaultAppearance,
                                        shown.quadding, shown.maxLength, shown.options,
                                        shown.topIndex, shown.richText,  resources};
                std::variant<DrawnAppearance, std::string> drawn = drawnAppearance(field);
                const QString name = QString::fromStdString(Handle::newString(shown.name).getUTF8Value());
                if (const std::string* why = std::get_if<std::string>(&drawn))
                    throw PdfFieldRefusal(name, QStringLiteral("The form's field \"%1\" %2: it cannot be "
                                                               "given an appearance that shows its value")
                                                    .arg(name, QString::fromStdString(*why)));
                const DrawnAppearance& appearance = std::get<DrawnAppearance>(drawn);
                const PdfObjectNumber id{nextNumber++, 0};
                made.push_back({id, appearance.stream});
                // The widget's appearance dictionary with the drawn normal appearance.
                Handle widget = shown.widget;
                Handle current = widget.getKey("/AP");
                QByteArray entries;
                if (current.isDictionary())
                    for (auto entry : current.ditems())
                        if (entry.first != "/N")
                            entries += QByteArray::fromStdString(entry.first) + ' ' +
                                       bytesOf(entry.second.unparse()) + ' ';
                QByteArray normal = referenceText(id);
                if (!appearance.state.empty()) {
                    QByteArray states;
                    Handle kept = current.isDictionary() ? current.getKey("/N") : Handle::newNull();
                    if (kept.isDictionary())
                        for (auto entry : kept.ditems())
                            if (entry.first != appearance.state)
                                states += QByteArray::fromStdString(entry.first) + ' ' +
                                          bytesOf(entry.second.unparse()) + ' ';
                    normal =
                        "<< " + states + QByteArray::fromStdString(appearance.state) + ' ' + normal + " >>";
                }
                const QByteArray text = "<< " + entries + "/N " + normal + " >>";
                change(
                    widget, "form field",
                    [&](Handle& w) { w.replaceKey("/AP", Handle::parse(pdf.get(), text.toStdString())); },
                    [&](QByteArrayView written) { return PdfUpdateKeeper::withEntry(written, "/AP", text); });
                return std::nullopt;
            });
        if (stopped)
            throw SignatureException(
                QString::fromLatin1(PdfSignatureWriter::kRedrawnFieldsCode),
                QStringLiteral("The document's form asks viewers to draw its fields anew, which hides a "
                               "signature's picture, and %1")
                    .arg(QString::fromStdString(*stopped)));
    }

    // Whether another page than `page` shows the annotations of the indirect array `annots` as its own.
    bool sharedWithAnotherPage(Handle page, Handle annots) {
        for (Page& other : pages) {
            if (other.object.getObjGen() == page.getObjGen()) continue;
            Handle theirs = other.object.getKey("/Annots");
            if (theirs.isIndirect() && theirs.getObjGen() == annots.getObjGen()) return true;
        }
        return false;
    }

    // The rewrite of `object` (an indirect dictionary or array of the document), made at its first change.
    Rewrite& rewriteOf(Handle object, const char* what) {
        if (!object.isIndirect() || object.isStream() || !(object.isDictionary() || object.isArray()))
            fail(QStringLiteral("The document's %1 cannot be updated").arg(QLatin1String(what)));
        const PdfObjectNumber id{object.getObjectID(), object.getGeneration()};
        for (Rewrite& known : rewrites)
            if (known.id.number == id.number && known.id.generation == id.generation) return known;
        Rewrite rewrite;
        rewrite.id = id;
        try {
            rewrite.expected = Handle::parse(pdf.get(), object.unparseResolved());
            rewrite.text = originals->text(id.number, id.generation);
            // The text found must be what the document reads for the object.
            if (rewrite.text &&
                Handle::parse(pdf.get(), rewrite.text->toStdString()).unparse() != rewrite.expected.unparse())
                rewrite.text.reset();
        } catch (const std::exception&) {
            if (!rewrite.expected.isInitialized())
                fail(QStringLiteral("The document's %1 cannot be read").arg(QLatin1String(what)));
            rewrite.text.reset();
        }
        rewrites.push_back(std::move(rewrite));
        return rewrites.back();
    }

    // Changes `object`: `change` on what it must read as, `textChange` on its text.
    void change(Handle object, const char* what, const std::function<void(Handle&)>& change,
                const TextChange& textChange) {
        Rewrite& rewrite = rewriteOf(object, what);
        change(rewrite.expected);
        if (rewrite.text) rewrite.text = textChange(*rewrite.text);
    }

    // The text each rewritten object is written with: its own text with the changes put in when that reads
    // as what it must be, else qpdf's writing of what it must be.
    std::vector<PdfUpdateObject> written() {
        std::vector<PdfUpdateObject> out;
        for (Rewrite& rewrite : rewrites) {
            const std::string wanted = rewrite.expected.unparseResolved();
            bool kept = false;
            if (rewrite.text) {
                try {
                    kept = Handle::parse(pdf.get(), rewrite.text->toStdString()).unparseResolved() == wanted;
                } catch (const std::exception&) {
                    kept = false;
                }
            }
            out.push_back({rewrite.id, kept ? *rewrite.text : bytesOf(wanted)});
        }
        return out;
    }
};

PdfUpdateSource::PdfUpdateSource(QByteArrayView pdf) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = pdf;
    _impl->open();
}

PdfUpdateSource::~PdfUpdateSource() = default;

int PdfUpdateSource::pageCount() const {
    return int(_impl->pages.size());
}

PdfObjectNumber PdfUpdateSource::page(int index) const {
    Handle page = _impl->pages.at(size_t(index)).object;
    return {page.getObjectID(), page.getGeneration()};
}

PdfPageBox PdfUpdateSource::cropBox(int index) const {
    return _impl->pages.at(size_t(index)).crop;
}

QStringList PdfUpdateSource::fieldNames() const {
    QStringList names;
    try {
        Handle form = _impl->trailer.getKey("/Root").getKey("/AcroForm");
        Handle fields = form.getKey("/Fields");
        if (!fields.isArray()) return names;
        for (Handle field : fields.aitems()) {
            Handle title = field.getKey("/T");
            if (title.isString()) names << QString::fromStdString(title.getUTF8Value());
        }
    } catch (const std::exception&) {
    }
    return names;
}

int PdfUpdateSource::firstFreeNumber() const {
    return firstFreeNumberAbove(pdfHighestUsedNumber(_impl->bytes));
}

int PdfUpdateSource::firstFreeNumberAbove(long long highestUsed) const {
    long long next = 1;
    for (const auto& [id, entry] : _impl->table) next = std::max<long long>(next, id.getObj() + 1LL);
    Handle size = _impl->trailer.getKey("/Size");
    if (size.isInteger() && size.getIntValue() > next && size.getIntValue() <= kHighestNumber)
        next = size.getIntValue();
    // Above every number the bytes write an object under or refer to, listed or not: an object of the update
    // must never become what a reference to a missing object names, nor meet an unlisted object.
    next = std::max(next, highestUsed + 1);
    // The update numbers its few objects from here on.
    if (next > std::numeric_limits<int>::max() - 64)
        fail(QStringLiteral("The document numbers its objects too high for any to be added"));
    return int(next);
}

QByteArray PdfUpdateSource::trailerEntries(const QByteArray& newIdentifier) const {
    Handle trailer = _impl->trailer;
    Handle root = trailer.getKey("/Root");
    if (!root.isIndirect()) fail(QStringLiteral("The document has no catalog"));
    QByteArray entries = "/Root " + bytesOf(root.unparse());
    Handle info = trailer.getKey("/Info");
    if (info.isIndirect()) entries += " /Info " + bytesOf(info.unparse());
    QByteArray first = newIdentifier;
    Handle id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString())
        first = bytesOf(id.getArrayItem(0).getStringValue());
    entries += " /ID [<" + first.toHex().toUpper() + "> <" + newIdentifier.toHex().toUpper() + ">]";
    return entries;
}

std::optional<qint64> PdfUpdateSource::previousSection() const {
    const QByteArrayView bytes = _impl->bytes;
    const qsizetype keyword = bytes.lastIndexOf("startxref");
    if (keyword < 0) return std::nullopt;
    const PdfObjectScanner scanner(bytes);
    qsizetype at = keyword + 9;
    while (at < bytes.size() && isPdfWhitespace(bytes[at])) ++at;
    const long long written = scanner.unsignedNumber(at);
    if (written < 0 || (at < bytes.size() && !isPdfWhitespace(bytes[at]) && bytes[at] != '%'))
        return std::nullopt;
    // Readers pass over blank bytes before the section: the update links to where it begins.
    return pdfSectionStart(bytes, written);
}

bool PdfUpdateSource::previousSectionIsStream() const {
    const std::optional<qint64> section = previousSection();
    const QByteArrayView bytes = _impl->bytes;
    if (!section || *section < 0 || *section >= bytes.size()) return false;
    const PdfObjectScanner scanner(bytes);
    // "n g obj", then the stream's dictionary.
    qsizetype at = qsizetype(*section);
    for (int number = 0; number < 2; ++number) {
        if (scanner.unsignedNumber(at) < 0) return false;
        const qsizetype next = scanner.skipBlanks(at);
        if (next == at) return false;
        at = next;
    }
    if (!scanner.keywordAt(at, "obj")) return false;
    const std::optional<PdfTextValue> dictionary = scanner.value(at + 3);
    if (!dictionary || dictionary->kind != PdfTextValue::Kind::dictionary) return false;
    const auto textOf = [&](const PdfTextSpan& span) { return bytes.sliced(span.begin, span.size()); };
    return std::any_of(dictionary->entries.begin(), dictionary->entries.end(), [&](const auto& entry) {
        return textOf(entry.first) == QByteArrayView("/Type") &&
               textOf(entry.second) == QByteArrayView("/XRef");
    });
}

bool PdfUpdateSource::rebuilt() const {
    return _impl->rebuilt;
}

std::vector<PdfUpdateObject> PdfUpdateSource::objectsAddingField(int pageIndex, PdfObjectNumber field,
                                                                 int& nextNumber, const QByteArray& modDate) {
    Impl& impl = *_impl;
    impl.rewrites.clear();
    std::vector<PdfUpdateObject> made;
    const QByteArray widgetText = referenceText(field);
    try {
        Handle widget = impl.reference(field);
        const auto oneWidget = [&] {
            Handle array = Handle::newArray();
            array.appendItem(widget);
            return array;
        };

        // The page shows the widget: its /Annots, or the array it refers to, grows by it.
        Handle page = impl.pages.at(size_t(pageIndex)).object;
        Handle annots = page.getKey("/Annots");
        if (annots.isArray() && annots.isIndirect() && impl.sharedWithAnotherPage(page, annots)) {
            // An array other pages show as well: the signed page gets one of its own, the shared one's items
            // and the widget, and the other pages keep theirs untouched.
            impl.change(
                page, "page",
                [&](Handle& p) {
                    Handle own = Handle::newArray(annots.getArrayAsVector());
                    own.appendItem(widget);
                    p.replaceKey("/Annots", own);
                },
                [&](QByteArrayView text) -> std::optional<QByteArray> {
                    const std::optional<QByteArray> shared =
                        impl.originals->text(annots.getObjectID(), annots.getGeneration());
                    const std::optional<QByteArray> own =
                        shared ? PdfUpdateKeeper::withItem(*shared, widgetText) : std::nullopt;
                    return own ? PdfUpdateKeeper::withEntry(text, "/Annots", *own) : std::nullopt;
                });
        } else if (annots.isArray() && annots.isIndirect()) {
            impl.change(
                annots, "page's annotations", [&](Handle& a) { a.appendItem(widget); },
                [&](QByteArrayView text) { return PdfUpdateKeeper::withItem(text, widgetText); });
        } else if (annots.isArray()) {
            impl.change(
                page, "page", [&](Handle& p) { p.getKey("/Annots").appendItem(widget); },
                [&](QByteArrayView text) {
                    return PdfUpdateKeeper::withEntryChanged(text, "/Annots", [&](auto value) {
                        return value ? PdfUpdateKeeper::withItem(*value, widgetText) : std::nullopt;
                    });
                });
        } else {
            impl.change(
                page, "page", [&](Handle& p) { p.replaceKey("/Annots", oneWidget()); },
                [&](QByteArrayView text) {
                    return PdfUpdateKeeper::withEntry(text, "/Annots", "[" + widgetText + "]");
                });
        }

        // The form lists the field and says that the document holds signatures.
        Handle catalog = impl.trailer.getKey("/Root");
        if (!catalog.isDictionary()) fail(QStringLiteral("The document has no catalog"));
        Handle form = catalog.getKey("/AcroForm");
        if (!form.isDictionary()) {
            const PdfObjectNumber newForm{nextNumber++, 0};
            made.push_back({newForm, "<< /Fields [" + widgetText + "] /SigFlags 3 >>"});
            impl.change(
                catalog, "catalog", [&](Handle& c) { c.replaceKey("/AcroForm", impl.reference(newForm)); },
                [&](QByteArrayView text) {
                    return PdfUpdateKeeper::withEntry(text, "/AcroForm", referenceText(newForm));
                });
        } else {
            Handle fields = form.getKey("/Fields");
            Handle flags = form.getKey("/SigFlags");
            const long long wantedFlags = (flags.isInteger() ? flags.getIntValue() : 0) | 3;
            const bool setFlags = !flags.isInteger() || flags.getIntValue() != wantedFlags;
            const bool fieldsApart = fields.isArray() && fields.isIndirect();
            // A form that asks viewers to draw its fields anew hides the signature's picture in those that
            // do: the flag is turned off, each widget that would then show otherwise given the appearance a
            // viewer draws for its value.
            const bool redrawn = asksToRedrawFields(form);
            if (redrawn) impl.drawFields(form, nextNumber, made);
            if (fieldsApart)
                impl.change(
                    fields, "form's fields", [&](Handle& f) { f.appendItem(widget); },
                    [&](QByteArrayView text) { return PdfUpdateKeeper::withItem(text, widgetText); });
            // What the form's own dictionary gets, on what it must read as and on its text.
            const auto changeForm = [&](Handle& f) {
                if (!fieldsApart) {
                    if (fields.isArray())
                        f.getKey("/Fields").appendItem(widget);
                    else
                        f.replaceKey("/Fields", oneWidget());
                }
                if (setFlags) f.replaceKey("/SigFlags", Handle::newInteger(wantedFlags));
                if (redrawn) f.replaceKey("/NeedAppearances", Handle::newBool(false));
            };
            const TextChange changeFormText = [&](QByteArrayView text) -> std::optional<QByteArray> {
                std::optional<QByteArray> out = text.toByteArray();
                if (!fieldsApart && fields.isArray())
                    out = PdfUpdateKeeper::withEntryChanged(*out, "/Fields", [&](auto value) {
                        return value ? PdfUpdateKeeper::withItem(*value, widgetText) : std::nullopt;
                    });
                else if (!fieldsApart)
                    out = PdfUpdateKeeper::withEntry(*out, "/Fields", "[" + widgetText + "]");
                if (out && setFlags)
                    out = PdfUpdateKeeper::withEntry(*out, "/SigFlags", QByteArray::number(wantedFlags));
                if (out && redrawn) out = PdfUpdateKeeper::withEntry(*out, "/NeedAppearances", "false");
                return out;
            };
            if (!fieldsApart || setFlags || redrawn) {
                if (form.isIndirect()) {
                    impl.change(form, "form", changeForm, changeFormText);
                } else {
                    impl.change(
                        catalog, "catalog",
                        [&](Handle& c) {
                            Handle f = c.getKey("/AcroForm");
                            changeForm(f);
                        },
                        [&](QByteArrayView text) {
                            return PdfUpdateKeeper::withEntryChanged(text, "/AcroForm", [&](auto value) {
                                return value ? changeFormText(*value) : std::nullopt;
                            });
                        });
                }
            }
        }

        // The document information says when it was changed.
        Handle info = impl.trailer.getKey("/Info");
        if (impl.informationOnly && info.isIndirect() && info.isDictionary() && !info.isStream()) {
            Handle date = Handle::parse(modDate.toStdString());
            Handle current = info.getKey("/ModDate");
            if (!current.isString() || current.getStringValue() != date.getStringValue())
                impl.change(
                    info, "document information", [&](Handle& i) { i.replaceKey("/ModDate", date); },
                    [&](QByteArrayView text) {
                        return PdfUpdateKeeper::withEntry(text, "/ModDate", modDate);
                    });
        }
    } catch (const SignatureException&) {
        throw;
    } catch (const std::exception& e) {
        fail(QStringLiteral("The signature field cannot be added to the document (%1)")
                 .arg(QString::fromUtf8(e.what())));
    }
    std::vector<PdfUpdateObject> kept;
    try {
        impl.keepForEveryReader(kept);
    } catch (const SignatureException&) {
        throw;
    } catch (const std::exception& e) {
        fail(QStringLiteral("The document's objects cannot be written again for every reader (%1)")
                 .arg(QString::fromUtf8(e.what())));
    }
    std::vector<PdfUpdateObject> out = impl.written();
    out.insert(out.end(), kept.begin(), kept.end());
    out.insert(out.end(), made.begin(), made.end());
    return out;
}

}  // namespace velmora
