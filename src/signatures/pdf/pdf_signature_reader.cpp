// Form fields and signature dictionaries of a PDF, read with PoDoFo. Only the objects the fields point to
// are read (PoDoFo loads objects on demand); the page tree is walked here rather than through PoDoFo's
// page cache so that loops and absurd depths in a damaged file end the walk instead of the program.
#include "signatures/pdf/pdf_signature_reader.h"

#include <podofo/podofo.h>

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_field_scanner.h"
#include "signatures/pdf/pdf_page_tree.h"
#include "signatures/pdf/podofo_lock.h"
#include "signatures/pdf/podofo_logging.h"

namespace velmora {

using namespace PoDoFo;

namespace {

constexpr int kMaxReferenceHops = 16;
constexpr int kMaxTreeDepth = 64;
constexpr int kMaxParentHops = 64;

struct PageInfo {
    const PdfObject* dictionary = nullptr;
};

// Runs `read`, turning any failure of PoDoFo or the library into "nothing read".
template <typename Read>
void lenient(Read&& read) {
    try {
        read();
    } catch (const PdfError&) {
    } catch (const std::exception&) {
    }
}

}  // namespace

struct PdfSignatureReader::Impl {
    QByteArray bytes;
    // The pages and fields as our own reader read them; none when PoDoFo reads the file.
    std::optional<PdfScannedForm> scanned;
    // Made only when PoDoFo reads the file.
    std::optional<PdfMemDocument> document;
    std::vector<PageInfo> pages;
    std::map<PdfReference, int> pageByReference;
    // PoDoFo decrypts the strings of an AES-encrypted file but leaves the cipher's block padding on them.
    bool paddedStrings = false;
    // Widget annotation -> page, from the pages' /Annots; built on first need.
    mutable std::optional<std::map<PdfReference, int>> pageByAnnotation;

    // The bytes of a string object (none for any other object), without the padding of a decrypted string.
    // PoDoFo hands a string that began with a UTF-16 byte order mark without the mark (`unicode`).
    std::optional<QByteArray> stringBytes(const PdfObject* object, bool* unicode = nullptr) const {
        if (!object || !(object->IsString() || object->IsHexString())) return std::nullopt;
        const PdfString& text = object->GetString();
        if (!text.IsValid()) return QByteArray();
        if (unicode) *unicode = text.IsUnicode();
        QByteArray bytes(text.GetString(), static_cast<qsizetype>(text.GetLength()));
        if (paddedStrings && !bytes.isEmpty()) {
            const int pad = static_cast<quint8>(bytes.back());
            if (pad >= 1 && pad <= 16 && bytes.size() >= pad &&
                std::all_of(bytes.end() - pad, bytes.end(),
                            [pad](char c) { return static_cast<quint8>(c) == pad; }))
                bytes.chop(pad);
        }
        return bytes;
    }

    // A text string (PDFDocEncoding, UTF-16BE or UTF-8 with their byte order marks) as text; "" for any
    // other object.
    QString textOf(const PdfObject* object) const {
        bool unicode = false;
        std::optional<QByteArray> bytes = stringBytes(object, &unicode);
        if (!bytes || bytes->isEmpty()) return {};
        return textOfBytes(std::move(*bytes), unicode);
    }

    // A text string's bytes as text; `unicode`: UTF-16BE whose byte order mark was taken off.
    static QString textOfBytes(QByteArray bytes, bool unicode) {
        if (!unicode && bytes.startsWith("\xfe\xff")) {
            unicode = true;
            bytes.remove(0, 2);
        }
        if (unicode) {
            QString text;
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                text.append(QChar(static_cast<char16_t>((static_cast<quint8>(bytes.at(i)) << 8) |
                                                        static_cast<quint8>(bytes.at(i + 1)))));
            return text;
        }
        if (bytes.startsWith("\xef\xbb\xbf")) return QString::fromUtf8(bytes.mid(3));
        return QString::fromStdString(PdfString(bytes.constData(), bytes.size()).GetStringUtf8());
    }

    const PdfObject* resolve(const PdfObject* object) const {
        for (int hop = 0; object && object->IsReference(); ++hop) {
            if (hop == kMaxReferenceHops) return nullptr;
            object = document->GetObjects().GetObject(object->GetReference());
        }
        return object;
    }

    const PdfObject* key(const PdfObject* dictionary, const char* name) const {
        if (!dictionary || !dictionary->IsDictionary()) return nullptr;
        return resolve(dictionary->GetDictionary().GetKey(PdfName(name)));
    }

    const PdfObject* dictionaryKey(const PdfObject* dictionary, const char* name) const {
        const PdfObject* value = key(dictionary, name);
        return value && value->IsDictionary() ? value : nullptr;
    }

    // A key of a page, looked up through the /Parent chain when the page does not carry it.
    const PdfObject* inheritedKey(const PdfObject* page, const char* name) const {
        for (int hop = 0; page && hop < kMaxParentHops; ++hop) {
            if (const PdfObject* value = key(page, name)) return value;
            page = dictionaryKey(page, "Parent");
        }
        return nullptr;
    }

    // The pages as viewers count them (see pdf_page_tree.h); each kid read on its own, so that one PoDoFo
    // cannot read leaves the others.
    void collectPages(const PdfObject* root) {
        struct Access {
            const Impl& impl;
            bool isNode(const PdfObject* node) const { return node && node->IsDictionary(); }
            bool isPage(const PdfObject* node) const {
                const PdfObject* type = impl.key(node, "Type");
                return type && type->IsName() && type->GetName() == PdfName("Page");
            }
            // The kids written as references, resolved.
            std::optional<std::vector<const PdfObject*>> kids(const PdfObject* node) const {
                const PdfObject* kids = impl.key(node, "Kids");
                if (!kids || !kids->IsArray()) return std::nullopt;
                std::vector<const PdfObject*> resolved;
                for (const PdfObject& kid : kids->GetArray())
                    if (kid.IsReference()) lenient([&] { resolved.push_back(impl.resolve(&kid)); });
                return resolved;
            }
            bool isReference(const PdfObject*) const { return true; }
            std::optional<PdfReference> id(const PdfObject* node) const {
                const PdfReference reference = node->Reference();
                return reference.IsIndirect() ? std::optional<PdfReference>(reference) : std::nullopt;
            }
        };
        root = resolve(root);
        walkPageTree(root, Access{*this},
                     [this](const PdfObject* page, const std::vector<const PdfObject*>&) {
                         const PdfReference reference = page->Reference();
                         if (reference.IsIndirect())
                             pageByReference.emplace(reference, static_cast<int>(pages.size()));
                         pages.push_back({page});
                     });
    }

    int pageOfWidget(const PdfObject* widget) const {
        int page = -1;
        lenient([&] {
            const PdfObject* owner = widget->GetDictionary().GetKey(PdfName("P"));
            if (owner && owner->IsReference()) {
                const auto it = pageByReference.find(owner->GetReference());
                if (it != pageByReference.end()) page = it->second;
            }
        });
        if (page >= 0) return page;
        const PdfReference reference = widget->Reference();
        if (!reference.IsIndirect()) return -1;
        if (!pageByAnnotation) {
            pageByAnnotation.emplace();
            for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
                lenient([&] {
                    const PdfObject* annotations = key(pages[index].dictionary, "Annots");
                    if (!annotations || !annotations->IsArray()) return;
                    for (const PdfObject& annotation : annotations->GetArray())
                        if (annotation.IsReference())
                            pageByAnnotation->emplace(annotation.GetReference(), index);
                });
            }
        }
        const auto it = pageByAnnotation->find(reference);
        return it == pageByAnnotation->end() ? -1 : it->second;
    }

    // The crop box (else the media box) of a page as [llx, lly, urx, ury].
    std::optional<std::array<double, 4>> pageBox(const PdfObject* page) const {
        for (const char* name : {"CropBox", "MediaBox"}) {
            if (auto box = rectangle(inheritedKey(page, name))) return box;
        }
        return std::nullopt;
    }

    std::optional<std::array<double, 4>> rectangle(const PdfObject* array) const {
        if (!array || !array->IsArray() || array->GetArray().size() != 4) return std::nullopt;
        std::array<double, 4> values{};
        for (int i = 0; i < 4; ++i) {
            const PdfObject* value = resolve(&array->GetArray()[i]);
            if (!value || !(value->IsNumber() || value->IsReal())) return std::nullopt;
            values[i] = value->GetReal();
            if (!std::isfinite(values[i])) return std::nullopt;
        }
        return std::array<double, 4>{std::min(values[0], values[2]), std::min(values[1], values[3]),
                                     std::max(values[0], values[2]), std::max(values[1], values[3])};
    }

    // The widget's /Rect in the coordinates of the page as shown (see PdfFieldBox).
    std::optional<PdfFieldBox> shownBox(const PdfObject* widget, int page) const {
        const auto rect = rectangle(key(widget, "Rect"));
        if (!rect) return std::nullopt;
        std::array<double, 4> crop{0, 0, 612, 792};
        pdf_int64 rotate = 0;
        if (page >= 0) {
            const PdfObject* dictionary = pages[page].dictionary;
            if (const auto box = pageBox(dictionary)) crop = *box;
            const PdfObject* rotation = inheritedKey(dictionary, "Rotate");
            if (rotation && rotation->IsNumber()) rotate = rotation->GetNumber();
        }
        return PdfSignatureReader::shownBox(*rect, crop, rotate);
    }

    PdfSignatureValue signatureValue(const PdfObject* value,
                                     std::optional<PdfDictionaryLocation> location) const {
        PdfSignatureValue result;
        result.location = location;
        lenient([&] {
            const PdfObject* type = key(value, "Type");
            if (type && type->IsName()) result.type = QString::fromStdString(type->GetName().GetName());
        });
        lenient([&] {
            const PdfObject* subFilter = key(value, "SubFilter");
            if (subFilter && subFilter->IsName())
                result.subFilter = QString::fromStdString(subFilter->GetName().GetName());
        });
        lenient([&] {
            const PdfObject* range = key(value, "ByteRange");
            if (!range || !range->IsArray()) return;
            std::vector<qint64> numbers;
            for (const PdfObject& element : range->GetArray()) {
                const PdfObject* number = resolve(&element);
                if (!number || !number->IsNumber()) return;
                numbers.push_back(static_cast<qint64>(number->GetNumber()));
            }
            result.byteRange = std::move(numbers);
        });
        lenient([&] {
            const PdfObject* contents = key(value, "Contents");
            if (!contents || !(contents->IsString() || contents->IsHexString())) return;
            const PdfString& text = contents->GetString();
            result.contents = text.IsValid()
                                  ? QByteArray(text.GetString(), static_cast<qsizetype>(text.GetLength()))
                                  : QByteArray();
        });
        lenient([&] {
            if (const std::optional<QByteArray> date = stringBytes(key(value, "M")))
                result.signingDate = parsePdfDate(*date);
        });
        lenient([&] {
            const PdfObject* name = key(value, "Name");
            if (name && (name->IsString() || name->IsHexString())) result.name = textOf(name);
        });
        lenient([&] {
            const PdfObject* reason = key(value, "Reason");
            if (reason && (reason->IsString() || reason->IsHexString())) result.reason = textOf(reason);
        });
        return result;
    }

    // A kid without a name of its own that is a widget annotation (or at least has a rectangle).
    bool isWidget(const PdfObject* node) const {
        if (key(node, "T")) return false;
        const PdfObject* subtype = key(node, "Subtype");
        return (subtype && subtype->IsName() && subtype->GetName() == PdfName("Widget")) ||
               key(node, "Rect") != nullptr;
    }

    void terminalField(const PdfObject* node, const QString& kind, const PdfObject* value,
                       const std::optional<PdfDictionaryLocation>& location,
                       std::vector<PdfFormField>& out) const {
        PdfFormField field;
        field.kind = kind;
        lenient([&] { field.name = textOf(key(node, "T")); });
        const PdfObject* widget = nullptr;
        lenient([&] {
            if (key(node, "Rect") || !key(node, "Kids")) {
                widget = node;
                return;
            }
            const PdfObject* kids = key(node, "Kids");
            if (!kids->IsArray()) return;
            for (const PdfObject& kid : kids->GetArray()) {
                const PdfObject* candidate = resolve(&kid);
                if (candidate && candidate->IsDictionary()) {
                    widget = candidate;
                    return;
                }
            }
        });
        if (widget) {
            int page = -1;
            lenient([&] { page = pageOfWidget(widget); });
            field.page = page + 1;
            lenient([&] { field.box = shownBox(widget, page); });
        }
        if (field.isSignature() && value && value->IsDictionary())
            field.value = signatureValue(value, location);
        out.push_back(std::move(field));
    }

    // `location`: where the dictionary of `value` sits (see PdfDictionaryLocation).
    void walkField(const PdfObject* node, QString kind, const PdfObject* value,
                   std::optional<PdfDictionaryLocation> location, int depth, std::set<PdfReference>& seen,
                   std::vector<PdfFormField>& out) const {
        node = resolve(node);
        if (!node || !node->IsDictionary() || depth > kMaxTreeDepth) return;
        const PdfReference reference = node->Reference();
        if (reference.IsIndirect() && !seen.insert(reference).second) return;
        lenient([&] {
            const PdfObject* type = key(node, "FT");
            if (type && type->IsName()) kind = QString::fromStdString(type->GetName().GetName());
        });
        lenient([&] {
            const PdfObject* own = node->GetDictionary().GetKey(PdfName("V"));
            if (!own) return;
            value = resolve(own);
            location.reset();
            // A chain of references is not a dictionary the file holds at one place.
            if (own->IsReference() && own->GetReference() == (value ? value->Reference() : PdfReference()))
                location =
                    PdfDictionaryLocation{static_cast<int>(own->GetReference().ObjectNumber()),
                                          static_cast<int>(own->GetReference().GenerationNumber()), false};
            else if (!own->IsReference() && reference.IsIndirect())
                location = PdfDictionaryLocation{static_cast<int>(reference.ObjectNumber()),
                                                 static_cast<int>(reference.GenerationNumber()), true};
        });
        std::vector<const PdfObject*> childFields;
        lenient([&] {
            const PdfObject* kids = key(node, "Kids");
            if (!kids || !kids->IsArray()) return;
            for (const PdfObject& kid : kids->GetArray()) {
                const PdfObject* child = resolve(&kid);
                if (child && child->IsDictionary() && !isWidget(child)) childFields.push_back(&kid);
            }
        });
        if (childFields.empty()) {
            lenient([&] { terminalField(node, kind, value, location, out); });
            return;
        }
        for (const PdfObject* child : childFields)
            lenient([&] { walkField(child, kind, value, location, depth + 1, seen, out); });
    }
};

PdfSignatureReader::PdfSignatureReader(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    switchOffPodofoLogging();
    _impl->bytes = std::move(bytes);
    const auto unreadable = [](const QString& reason) {
        return SignatureException(QStringLiteral("PDF.READ"), QStringLiteral("PDF not readable: ") + reason);
    };
    try {
        if (_impl->bytes.isEmpty()) throw unreadable(QStringLiteral("empty file"));
        // Our own reader reads a well-formed file once for its fields and revisions; PoDoFo reads any
        // other.
        _impl->scanned = PdfFieldScanner::scan(
            _impl->bytes, [](const QByteArray& text) { return Impl::textOfBytes(text, false); });
        if (_impl->scanned) return;
        const std::lock_guard<std::mutex> podofo(podofoLock());
        _impl->document.emplace();
        _impl->document->LoadFromBuffer(_impl->bytes.constData(), static_cast<long>(_impl->bytes.size()));
        if (const PdfEncrypt* encrypt = _impl->document->GetEncrypt()) {
            const auto algorithm = encrypt->GetEncryptAlgorithm();
            _impl->paddedStrings = algorithm != PdfEncrypt::ePdfEncryptAlgorithm_RC4V1 &&
                                   algorithm != PdfEncrypt::ePdfEncryptAlgorithm_RC4V2;
        }
        const PdfObject* catalog = _impl->document->GetCatalog();
        _impl->collectPages(_impl->key(catalog, "Pages"));
    } catch (const SignatureException&) {
        throw;
    } catch (const PdfError& e) {
        // PoDoFo does not always say so itself (an AES-128 file gives an internal error).
        if (e.GetError() == ePdfError_InvalidPassword || PdfRevisions::needsPassword(_impl->bytes))
            throw SignatureException(QStringLiteral("PDF.PASSWORD"),
                                     QStringLiteral("The document is protected by a password"));
        throw unreadable(QString::fromLatin1(PdfError::ErrorName(e.GetError())));
    } catch (const std::exception& e) {
        throw unreadable(QString::fromUtf8(e.what()));
    }
}

PdfSignatureReader::~PdfSignatureReader() = default;

int PdfSignatureReader::pageCount() const {
    if (_impl->scanned) return _impl->scanned->pageCount;
    return static_cast<int>(_impl->pages.size());
}

std::vector<PdfFormField> PdfSignatureReader::formFields() const {
    if (_impl->scanned) return _impl->scanned->fields;
    std::vector<PdfFormField> fields;
    lenient([&] {
        const PdfObject* form = _impl->dictionaryKey(_impl->document->GetCatalog(), "AcroForm");
        const PdfObject* list = _impl->key(form, "Fields");
        if (!list || !list->IsArray()) return;
        std::set<PdfReference> seen;
        for (const PdfObject& field : list->GetArray())
            lenient([&] { _impl->walkField(&field, QString(), nullptr, std::nullopt, 0, seen, fields); });
    });
    return fields;
}

}  // namespace velmora
