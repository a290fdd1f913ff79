// Revisions of a PDF and the changes after a signed one, read with qpdf.
#include "helpers/services/signatures/pdf_revisions.h"

#include "helpers/services/signatures/pdf_object_reader.h"

#define POINTERHOLDER_TRANSITION 4
#include <QRegularExpression>
#include <cstring>
#include <exception>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <set>

namespace velmora {

namespace {

using Handle = QPDFObjectHandle;

// Bounds of the walks over a file's objects: deep or cyclic structures end the walk, not the program.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxWalked = 200000;

bool isPdfWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "startxref <offset> %%EOF" marker: where the revision it closes ends and the offset it names.
struct Marker {
    qint64 end = 0;
    qint64 startxref = -1;
    // The offset names a cross-reference table or stream of the bytes before the marker.
    bool usable = false;
};

// True when `offset` of the first `length` bytes starts a cross-reference table ("xref") or an indirect
// object (a cross-reference stream).
bool namesCrossReference(const QByteArray& bytes, qint64 offset, qint64 length) {
    if (offset < 0 || offset >= length) return false;
    const QByteArrayView view = QByteArrayView(bytes).sliced(offset, std::min<qint64>(length - offset, 40));
    if (view.startsWith("xref")) return true;
    static const QRegularExpression object(QStringLiteral("^\\d+\\s+\\d+\\s+obj"));
    return object.match(QString::fromLatin1(view)).hasMatch();
}

std::vector<Marker> findMarkers(const QByteArray& bytes) {
    std::vector<Marker> markers;
    for (qsizetype at = bytes.indexOf("%%EOF"); at >= 0; at = bytes.indexOf("%%EOF", at + 5)) {
        Marker marker;
        marker.end = at + 5;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\r') ++marker.end;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\n') ++marker.end;
        marker.startxref = PdfObjectReader::startxrefBefore(bytes, at);
        if (marker.startxref < 0) continue;
        marker.usable = namesCrossReference(bytes, marker.startxref, at);
        markers.push_back(marker);
    }
    return markers;
}

bool isPdfDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A reader of one uncompressed object's bytes that finds where a dictionary's /Contents hexadecimal string
// lies without building the object: a signature's /Contents runs to tens of kilobytes, which a full parse
// reads character by character for every signature. It reads the object as written and gives up (no
// answer) at anything it does not expect, so that the caller can parse the object in full instead.
class ContentsScanner {
public:
    ContentsScanner(const QByteArray& bytes, qint64 at) : _bytes(bytes), _at(at) {}

    // The span of the /Contents hexadecimal string of the dictionary that object `number generation` is, or
    // of the dictionary that is its direct /V (`underValue`). A key wanted that repeats is left to the full
    // parse.
    std::optional<std::pair<qint64, qint64>> find(int number, int generation, bool underValue) {
        if (!integer(number) || !integer(generation) || !keyword("obj") || !open("<<")) return std::nullopt;
        std::optional<std::pair<qint64, qint64>> found;
        if (!dictionary(underValue ? "/V" : "/Contents", underValue, found, 0)) return std::nullopt;
        return found;
    }

private:
    static constexpr int kDepth = 32;

    bool atEnd() const { return _at >= _bytes.size(); }
    char current() const { return _bytes.at(_at); }

    void skipBlank() {
        while (!atEnd()) {
            if (isPdfWhitespace(current())) {
                ++_at;
            } else if (current() == '%') {
                while (!atEnd() && current() != '\n' && current() != '\r') ++_at;
            } else {
                return;
            }
        }
    }

    bool open(const char* token) {
        skipBlank();
        const qsizetype length = qsizetype(std::strlen(token));
        if (QByteArrayView(_bytes).sliced(_at).startsWith(QByteArrayView(token, length))) {
            _at += length;
            return true;
        }
        return false;
    }

    // A run of regular characters (a number, a keyword or a name's characters after its slash).
    QByteArrayView regular() {
        const qint64 start = _at;
        while (!atEnd() && !isPdfWhitespace(current()) && !isPdfDelimiter(current())) ++_at;
        return QByteArrayView(_bytes).sliced(start, _at - start);
    }

    bool integer(int expected) {
        skipBlank();
        const QByteArrayView digits = regular();
        bool ok = false;
        const int value = QByteArray(digits.data(), digits.size()).toInt(&ok);
        return ok && value == expected;
    }

    bool keyword(const char* word) {
        skipBlank();
        return regular() == QByteArrayView(word, qsizetype(std::strlen(word)));
    }

    // The dictionary whose "<<" was just read, up to its ">>". Its `key` (at this level; none: nothing
    // wanted) names either the hexadecimal string wanted, or (`intoValue`) the direct dictionary to look
    // into for /Contents.
    bool dictionary(const char* key, bool intoValue, std::optional<std::pair<qint64, qint64>>& found,
                    int depth) {
        if (depth > kDepth) return false;
        bool seen = false;
        while (true) {
            skipBlank();
            if (atEnd()) return false;
            if (open(">>")) return true;
            if (current() != '/') return false;
            ++_at;
            const QByteArrayView name = regular();
            // A name written with escapes could be the key wanted: left to the full parse.
            if (key != nullptr && name.contains('#')) return false;
            const bool wanted =
                key != nullptr && name == QByteArrayView(key + 1, qsizetype(std::strlen(key + 1)));
            if (wanted && std::exchange(seen, true)) return false;
            skipBlank();
            if (atEnd()) return false;
            if (wanted && !intoValue) {
                // Anything but a direct hexadecimal string is no answer.
                found.reset();
                if (current() == '<' && _at + 1 < _bytes.size() && _bytes.at(_at + 1) != '<') {
                    const qsizetype close = _bytes.indexOf('>', _at);
                    if (close < 0) return false;
                    found = std::make_pair(_at, qint64(close + 1));
                    _at = close + 1;
                    continue;
                }
            } else if (wanted) {
                found.reset();
                if (open("<<")) {
                    if (!dictionary("/Contents", false, found, depth + 1)) return false;
                    continue;
                }
            }
            if (!value(depth + 1)) return false;
        }
    }

    // Passes over one value: a dictionary, array, string, name, number, keyword or reference.
    bool value(int depth) {
        if (depth > kDepth) return false;
        skipBlank();
        if (atEnd()) return false;
        const char c = current();
        if (open("<<")) {
            std::optional<std::pair<qint64, qint64>> none;
            return dictionary(nullptr, false, none, depth + 1);
        }
        if (c == '<') {
            const qsizetype close = _bytes.indexOf('>', _at);
            if (close < 0) return false;
            _at = close + 1;
            return true;
        }
        if (c == '[') {
            ++_at;
            while (true) {
                skipBlank();
                if (atEnd()) return false;
                if (current() == ']') {
                    ++_at;
                    return true;
                }
                if (!value(depth + 1)) return false;
            }
        }
        if (c == '(') return literal();
        if (c == '/') {
            ++_at;
            regular();
            return true;
        }
        if (isPdfDelimiter(c)) return false;
        // A number, a keyword (true, false, null) or a reference (two integers and "R").
        const QByteArrayView token = regular();
        if (token.isEmpty()) return false;
        if (isInteger(token)) {
            const qint64 after = _at;
            skipBlank();
            const QByteArrayView generation = regular();
            skipBlank();
            if (isInteger(generation) && regular() == QByteArrayView("R")) return true;
            _at = after;
        }
        return true;
    }

    static bool isInteger(QByteArrayView token) {
        if (token.isEmpty()) return false;
        for (const char c : token)
            if (!isDigit(c)) return false;
        return true;
    }

    // A literal string: balanced parentheses, a backslash escapes the next character.
    bool literal() {
        int nesting = 0;
        for (; !atEnd(); ++_at) {
            const char c = current();
            if (c == '\\') {
                ++_at;
            } else if (c == '(') {
                ++nesting;
            } else if (c == ')' && --nesting == 0) {
                ++_at;
                return true;
            }
        }
        return false;
    }

    const QByteArray& _bytes;
    qint64 _at;
};

bool sameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b) {
    if (a.getType() != b.getType()) return false;
    if (a.getType() == 1) return a.getOffset() == b.getOffset();
    if (a.getType() == 2)
        return a.getObjStreamNumber() == b.getObjStreamNumber() &&
               a.getObjStreamIndex() == b.getObjStreamIndex();
    return true;
}

// The identifier type of an object handle of either reader.
template <typename H>
using IdOf = decltype(std::declval<H>().getObjGen());

// Two streams' bytes as written.
bool sameRawData(Handle a, Handle b) {
    const std::shared_ptr<Buffer> left = a.getRawStreamData();
    const std::shared_ptr<Buffer> right = b.getRawStreamData();
    return left->getSize() == right->getSize() &&
           std::memcmp(left->getBuffer(), right->getBuffer(), left->getSize()) == 0;
}

bool sameRawData(const PdfObject& a, const PdfObject& b) {
    return a.rawStreamData() == b.rawStreamData();
}

template <typename H>
bool sameValue(H a, H b, int depth);

// Two members of a dictionary or array: references are equal when they name the same object.
template <typename H>
bool sameItem(H a, H b, int depth) {
    if (a.isIndirect() || b.isIndirect())
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    return sameValue(a, b, depth + 1);
}

template <typename H>
bool sameDictionary(H a, H b, int depth, const char* ignored = nullptr) {
    std::set<std::string> keys = a.getKeys();
    const std::set<std::string> other = b.getKeys();
    keys.insert(other.begin(), other.end());
    for (const std::string& key : keys) {
        if (ignored != nullptr && key == ignored) continue;
        if (!sameItem(a.getKey(key), b.getKey(key), depth)) return false;
    }
    return true;
}

// Two values compared by content: numbers by value, strings by their bytes, dictionaries key by key (an
// absent key and a null value are the same), streams by dictionary (bar /Length) and raw data.
template <typename H>
bool sameValue(H a, H b, int depth) {
    if (depth > kMaxDepth) return false;
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (a.isNumber() || b.isNumber())
        return a.isNumber() && b.isNumber() && a.getNumericValue() == b.getNumericValue();
    if (a.getTypeCode() != b.getTypeCode()) return false;
    if (a.isBool()) return a.getBoolValue() == b.getBoolValue();
    if (a.isName()) return a.getName() == b.getName();
    if (a.isString()) return a.getStringValue() == b.getStringValue();
    if (a.isArray()) {
        const int size = a.getArrayNItems();
        if (size != b.getArrayNItems()) return false;
        for (int i = 0; i < size; ++i)
            if (!sameItem(a.getArrayItem(i), b.getArrayItem(i), depth)) return false;
        return true;
    }
    if (a.isDictionary()) return sameDictionary(a, b, depth);
    if (a.isStream()) {
        if (!sameDictionary(a.getDict(), b.getDict(), depth, "/Length")) return false;
        return sameRawData(a, b);
    }
    return false;
}

// The keys whose values differ between two dictionaries.
template <typename H>
std::set<std::string> differingKeys(H a, H b) {
    std::set<std::string> keys = a.isDictionary() ? a.getKeys() : std::set<std::string>();
    if (b.isDictionary()) {
        const std::set<std::string> other = b.getKeys();
        keys.insert(other.begin(), other.end());
    }
    std::set<std::string> differing;
    for (const std::string& key : keys)
        if (!sameItem(a.isDictionary() ? a.getKey(key) : H::newNull(),
                      b.isDictionary() ? b.getKey(key) : H::newNull(), 0))
            differing.insert(key);
    return differing;
}

bool onlyKeys(const std::set<std::string>& keys, std::initializer_list<const char*> allowed) {
    for (const std::string& key : keys) {
        bool found = false;
        for (const char* name : allowed) found = found || key == name;
        if (!found) return false;
    }
    return true;
}

std::string joined(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

template <typename H>
bool isNamed(H object, const char* key, const char* name) {
    if (!object.isDictionary()) return false;
    H value = object.getKey(key);
    return value.isName() && value.getName() == name;
}

// A field that is a signature field, by its own /FT or its parent's.
template <typename H>
bool isSignatureField(H field) {
    for (int hop = 0; hop < kMaxDepth && field.isDictionary(); ++hop) {
        H type = field.getKey("/FT");
        if (type.isName()) return type.getName() == "/Sig";
        field = field.getKey("/Parent");
    }
    return false;
}

// The members of an array as references (or direct values), for the grown-by rules.
template <typename H>
std::vector<H> members(H array) {
    return array.isArray() ? array.getArrayAsVector() : std::vector<H>();
}

// The members of an array, references by the object they name, for membership tests.
template <typename H>
class Members {
public:
    explicit Members(H array) : _all(members(array)) {
        for (H member : _all)
            if (member.isIndirect()) _references.insert(member.getObjGen());
    }
    const std::vector<H>& all() const { return _all; }
    bool contains(H item) const {
        if (item.isIndirect()) return _references.count(item.getObjGen()) > 0;
        for (H member : _all)
            if (!member.isIndirect() && sameValue(member, item, 1)) return true;
        return false;
    }

private:
    std::vector<H> _all;
    std::set<IdOf<H>> _references;
};

// `after` holds every member of `before`; the members it adds must each pass `accept`.
template <typename H, typename Accept>
std::optional<std::string> grownBy(H before, H after, Accept&& accept, const char* what) {
    const Members<H> old(before);
    const Members<H> now(after);
    for (H member : old.all())
        if (!now.contains(member)) return std::string(what) + " lost a member";
    for (H member : now.all())
        if (!old.contains(member) && !accept(member))
            return std::string(what) + " gained a member that is not allowed";
    return std::nullopt;
}

// The roles the objects of a signed revision play, which decide what later revisions may change.
template <typename H>
struct Roles {
    IdOf<H> catalog;
    IdOf<H> info;
    std::set<IdOf<H>> metadata;
    std::set<IdOf<H>> forms;       // the /AcroForm dictionary
    std::set<IdOf<H>> fieldLists;  // its /Fields array
    std::set<IdOf<H>> pages;
    std::set<IdOf<H>> annotLists;  // the pages' /Annots arrays
    std::set<IdOf<H>> validation;  // /DSS and everything under it
    // Signature fields without a value and their widgets. Their appearance streams are not among them: a
    // field being signed gets a new appearance, and an existing stream may be shared with signed content.
    std::set<IdOf<H>> openSignatureParts;
    // Every field and widget of the form.
    std::set<IdOf<H>> fields;
};

template <typename H>
void addIndirect(std::set<IdOf<H>>& set, H object) {
    if (object.isIndirect()) set.insert(object.getObjGen());
}

// Every indirect object under `object`, bounded.
template <typename H>
void collectUnder(H object, std::set<IdOf<H>>& out, int depth) {
    if (depth > kMaxDepth || out.size() > kMaxWalked) return;
    if (object.isIndirect()) {
        if (!out.insert(object.getObjGen()).second) return;
    }
    if (object.isArray()) {
        for (H item : object.getArrayAsVector()) collectUnder(item, out, depth + 1);
    } else if (object.isDictionary()) {
        for (const std::string& key : object.getKeys()) collectUnder(object.getKey(key), out, depth + 1);
    } else if (object.isStream()) {
        H dictionary = object.getDict();
        for (const std::string& key : dictionary.getKeys())
            collectUnder(dictionary.getKey(key), out, depth + 1);
    }
}

template <typename H>
void collectPages(H node, Roles<H>& roles, std::set<IdOf<H>>& seen, int depth) {
    if (depth > kMaxDepth || !node.isDictionary() || seen.size() > kMaxWalked) return;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    H kids = node.getKey("/Kids");
    if (isNamed(node, "/Type", "/Page") || !kids.isArray()) {
        addIndirect(roles.pages, node);
        addIndirect(roles.annotLists, node.getKey("/Annots"));
        return;
    }
    for (H kid : kids.getArrayAsVector()) collectPages(kid, roles, seen, depth + 1);
}

template <typename H>
void collectOpenSignature(H field, Roles<H>& roles) {
    addIndirect(roles.openSignatureParts, field);
    for (H kid : members(field.getKey("/Kids"))) addIndirect(roles.openSignatureParts, kid);
}

template <typename H>
void collectFields(H node, Roles<H>& roles, std::set<IdOf<H>>& seen, int depth) {
    if (depth > kMaxDepth || !node.isDictionary() || seen.size() > kMaxWalked) return;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    addIndirect(roles.fields, node);
    bool hasChildFields = false;
    for (H kid : members(node.getKey("/Kids"))) {
        addIndirect(roles.fields, kid);
        if (kid.isDictionary() && kid.hasKey("/T")) {
            hasChildFields = true;
            collectFields(kid, roles, seen, depth + 1);
        }
    }
    // A value given by reference is not read: a signature dictionary's /Contents is long.
    H value = node.getKey("/V");
    if (!hasChildFields && isSignatureField(node) && !value.isIndirect() && value.isNull())
        collectOpenSignature(node, roles);
}

template <typename H>
Roles<H> rolesOf(H trailer) {
    Roles<H> roles;
    H catalog = trailer.getKey("/Root");
    roles.catalog = catalog.getObjGen();
    roles.info = trailer.getKey("/Info").getObjGen();
    addIndirect(roles.metadata, catalog.getKey("/Metadata"));
    H form = catalog.getKey("/AcroForm");
    addIndirect(roles.forms, form);
    if (form.isDictionary()) {
        H fields = form.getKey("/Fields");
        addIndirect(roles.fieldLists, fields);
        std::set<IdOf<H>> seen;
        for (H field : members(fields)) collectFields(field, roles, seen, 0);
    }
    std::set<IdOf<H>> seen;
    collectPages(catalog.getKey("/Pages"), roles, seen, 0);
    H validation = catalog.getKey("/DSS");
    if (!validation.isNull()) collectUnder(validation, roles.validation, 0);
    return roles;
}

template <typename H>
bool isSignatureWidget(H annotation) {
    return isNamed(annotation, "/Subtype", "/Widget") && isSignatureField(annotation);
}

template <typename H>
std::optional<std::string> formChange(H before, H after) {
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/Fields", "/SigFlags", "/DR", "/DA"})) return "form changed in " + joined(keys);
    if (keys.count("/Fields"))
        return grownBy(before.isDictionary() ? before.getKey("/Fields") : H::newNull(),
                       after.getKey("/Fields"), isSignatureField<H>, "form field list");
    return std::nullopt;
}

template <typename H>
std::optional<std::string> catalogChange(H before, H after) {
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/AcroForm", "/DSS", "/Extensions", "/Metadata"}))
        return "catalog changed in " + joined(keys);
    if (keys.count("/AcroForm")) return formChange(before.getKey("/AcroForm"), after.getKey("/AcroForm"));
    return std::nullopt;
}

template <typename H>
std::optional<std::string> pageChange(H before, H after) {
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/Annots"})) return "page changed in " + joined(keys);
    if (keys.count("/Annots"))
        return grownBy(before.getKey("/Annots"), after.getKey("/Annots"), isSignatureWidget<H>,
                       "page annotations");
    return std::nullopt;
}

// A field made read-only, as a signature that locks the form does: /Ff gains the read-only bit and
// nothing else changes.
template <typename H>
bool onlyLocked(H before, H after, const std::set<std::string>& keys) {
    if (keys.empty()) return true;
    if (keys.size() != 1 || !keys.count("/Ff")) return false;
    H old = before.getKey("/Ff");
    H now = after.getKey("/Ff");
    const long long oldFlags = old.isInteger() ? old.getIntValue() : 0;
    return now.isInteger() && now.getIntValue() == (oldFlags | 1);
}

// A signature field without a value (or its widget) being signed: its value, appearance, annotation flags
// and read-only bit.
template <typename H>
std::optional<std::string> openSignatureChange(H before, H after) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("signature field changed");
    std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/V", "/AP", "/F", "/Ff"})) return "signature field changed in " + joined(keys);
    for (const char* key : {"/V", "/AP", "/F"}) keys.erase(key);
    if (!onlyLocked(before, after, keys)) return std::string("signature field changed in /Ff");
    return std::nullopt;
}

template <typename H>
std::optional<std::string> fieldChange(H before, H after) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("form field changed");
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyLocked(before, after, keys)) return "form field changed in " + joined(keys);
    return std::nullopt;
}

template <typename H>
bool isContainer(H object) {
    return object.isStream() &&
           (isNamed(object.getDict(), "/Type", "/XRef") || isNamed(object.getDict(), "/Type", "/ObjStm"));
}

// The part an object of the signed revision plays there, which decides what later revisions may change.
enum class Role {
    container,  // a cross-reference or object stream, judged by the objects it holds
    free,       // the document information, XMP metadata, long-term validation data
    catalog,
    form,
    fieldList,
    page,
    annotList,
    openSignature,
    field,
    other,
};

template <typename H>
Role roleOf(const Roles<H>& roles, IdOf<H> object, H before) {
    if (isContainer(before)) return Role::container;
    if (object == roles.info || roles.metadata.count(object) || roles.validation.count(object))
        return Role::free;
    if (object == roles.catalog) return Role::catalog;
    if (roles.forms.count(object)) return Role::form;
    if (roles.fieldLists.count(object)) return Role::fieldList;
    if (roles.pages.count(object)) return Role::page;
    if (roles.annotLists.count(object)) return Role::annotList;
    if (roles.openSignatureParts.count(object)) return Role::openSignature;
    if (roles.fields.count(object)) return Role::field;
    return Role::other;
}

// What the change of one object of the signed revision, playing `role` there, makes of it: none when
// signing or long-term validation may make it.
template <typename H>
std::optional<std::string> judge(Role role, H before, H after) {
    if (role == Role::container || role == Role::free) return std::nullopt;
    if (after.isNull()) return std::string("removed");
    switch (role) {
        case Role::catalog:
            return catalogChange(before, after);
        case Role::form:
            return formChange(before, after);
        case Role::fieldList:
            return grownBy(before, after, isSignatureField<H>, "form field list");
        case Role::page:
            return pageChange(before, after);
        case Role::annotList:
            return grownBy(before, after, isSignatureWidget<H>, "page annotations");
        case Role::openSignature:
            return openSignatureChange(before, after);
        case Role::field:
            return fieldChange(before, after);
        default:
            return std::string("changed");
    }
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

QString PdfLaterChange::toString() const {
    QString where;
    if (number > 0) where = QStringLiteral("object %1 %2 ").arg(number).arg(generation);
    return where + QStringLiteral("in revision %1: ").arg(revision) + what;
}

namespace {

// One object a revision changed: its value before and after (null after when it was removed).
template <typename H>
struct ChangedObject {
    IdOf<H> object;
    H before;
    H after;
    bool unreadable = false;
    // A change of the whole document rather than of one object.
    std::string whole = {};
};

// What each change makes of the object in each role it plays in a signed revision, judged once: every
// signature signed before a revision judges its changes, mostly in the same roles.
template <typename H>
class Judgements {
public:
    const std::optional<std::string>& of(const ChangedObject<H>& changed, Role role) {
        const auto key = std::make_pair(&changed, role);
        auto known = _judged.find(key);
        if (known == _judged.end()) {
            std::optional<std::string> why;
            try {
                why = judge(role, changed.before, changed.after);
            } catch (const PdfReaderUnexpected&) {
                throw;
            } catch (const std::exception& e) {
                why = std::string("cannot be judged: ") + e.what();
            }
            known = _judged.emplace(key, std::move(why)).first;
        }
        return known->second;
    }

private:
    std::map<std::pair<const ChangedObject<H>*, Role>, std::optional<std::string>> _judged;
};

// The revisions read by our own reader: each revision's table built from the one before, each object
// parsed once. It throws `PdfReaderUnexpected` on anything the reader does not expect, and on every
// case in which the full library would read a revision another way (a broken chain, a file that goes on
// after its last marker), so that the caller's answer is the full library's.
class ReaderRevisions {
public:
    using Changed = ChangedObject<PdfObject>;

    ReaderRevisions(const QByteArray& bytes, const std::vector<Marker>& markers)
        : _reader(bytes), _markers(markers) {}

    // The revision closed by marker `index`; a later one (`later`) only when its section links to the
    // revision before it, as the full library's reading requires.
    const PdfRevisionView& view(int index, bool later) {
        if (index < 0) throw PdfReaderUnexpected("bytes after the last revision");
        const Marker& marker = _markers[std::size_t(index)];
        if (!marker.usable) throw PdfReaderUnexpected("a revision without a section");
        const PdfRevisionView& view = _reader.revision(marker.startxref, marker.end);
        if (later && index > 0) {
            const Marker& previous = _markers[std::size_t(index) - 1];
            const PdfObject prev = view.trailer().getKey("/Prev");
            if (!prev.isInteger() || prev.getIntValue() != previous.startxref ||
                marker.startxref < previous.end)
                throw PdfReaderUnexpected("a revision that does not link to the one before it");
        }
        return view;
    }

    const std::vector<Changed>& changedBy(int index, int previous, bool previousSigned) {
        const PdfRevisionView& before = view(previous, !previousSigned);
        const PdfRevisionView& after = view(index, true);
        const auto key = std::make_pair(index, &before);
        auto known = _changes.find(key);
        if (known != _changes.end()) return known->second;
        std::vector<Changed> list;
        for (const auto& [object, entry] : after.table()) {
            const auto old = before.table().find(object);
            if (old == before.table().end() || old->second == entry) continue;
            Changed changed{object, before.object(object), after.object(object)};
            if (sameValue(changed.before, changed.after, 0)) continue;
            list.push_back(changed);
        }
        for (const auto& [object, entry] : before.table()) {
            if (after.table().count(object)) continue;
            list.push_back(Changed{object, before.object(object), PdfObject::newNull()});
        }
        const PdfObject oldRoot = before.trailer().getKey("/Root");
        const PdfObject newRoot = after.trailer().getKey("/Root");
        if (!oldRoot.isIndirect() || !newRoot.isIndirect())
            throw PdfReaderUnexpected("a /Root given directly");
        if (oldRoot.getObjGen() != newRoot.getObjGen())
            list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
        return _changes.emplace(key, std::move(list)).first->second;
    }

    Judgements<PdfObject> judged;

private:
    PdfObjectReader _reader;
    const std::vector<Marker>& _markers;
    std::map<std::pair<int, const PdfRevisionView*>, std::vector<Changed>> _changes;
};

}  // namespace

struct PdfRevisions::Impl {
    // The state of the document at the end of one revision.
    struct State {
        // A copy of the revision's bytes with a tail that makes qpdf rebuild the object table, when the
        // revision's own cross-reference chain is broken.
        QByteArray rebuiltBytes;
        std::unique_ptr<QPDF> pdf;
        std::map<QPDFObjGen, QPDFXRefEntry> table;
    };
    using Changed = ChangedObject<Handle>;

    QByteArray bytes;
    std::vector<Marker> markers;
    bool markersFound = false;
    // Opened states by marker index (-1: the whole file when it goes on after its last marker) and by
    // whether the revision's chain was checked.
    std::map<std::pair<int, bool>, std::unique_ptr<State>> states;
    // Whether the state read through its own chain (see `state`) links to the revision before it.
    std::map<int, bool> linked;
    // The objects each revision changed, by marker index of its end and the state of the revision before.
    std::map<std::pair<int, const State*>, std::vector<Changed>> changes;
    Judgements<Handle> judged;
    // Our own reader of the revisions, until it meets anything it does not expect; then qpdf reads them.
    std::unique_ptr<ReaderRevisions> reader;
    bool readerFailed = false;

    ReaderRevisions* ownReader() {
        if (readerFailed) return nullptr;
        if (!reader) reader = std::make_unique<ReaderRevisions>(bytes, allMarkers());
        return reader.get();
    }
    void refuseOwnReader() {
        readerFailed = true;
        reader.reset();
    }
    std::unique_ptr<State> rebuilt;

    const std::vector<Marker>& allMarkers() {
        if (!markersFound) {
            markers = findMarkers(bytes);
            markersFound = true;
        }
        return markers;
    }

    bool blank(qint64 from, qint64 to) const {
        for (qint64 at = from; at < to; ++at)
            if (!isPdfWhitespace(bytes.at(at))) return false;
        return true;
    }

    // The marker that closes the file (-1 when the file goes on after its last marker).
    int finalIndex() {
        const std::vector<Marker>& all = allMarkers();
        return !all.empty() && blank(all.back().end, bytes.size()) ? static_cast<int>(all.size()) - 1 : -1;
    }

    static std::unique_ptr<State> open(const char* data, qint64 length, bool recover) {
        auto state = std::make_unique<State>();
        state->pdf = std::make_unique<QPDF>();
        state->pdf->setSuppressWarnings(true);
        state->pdf->setAttemptRecovery(recover);
        state->pdf->processMemoryFile("revision", data, static_cast<size_t>(length));
        state->table = state->pdf->getXRefTable();
        return state;
    }

    // The first `length` bytes with their object table rebuilt from the objects they hold.
    static std::unique_ptr<State> openRebuilt(const QByteArray& bytes, qint64 length) {
        try {
            QByteArray copy = bytes.left(length);
            // A cross-reference offset that names no table makes qpdf rebuild the table.
            copy.append("\nstartxref\n0\n%%EOF\n");
            std::unique_ptr<State> state = open(copy.constData(), copy.size(), true);
            state->rebuiltBytes = std::move(copy);
            // The table refers to the copy's bytes, which the state keeps.
            return state;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // The state at the end of marker `index` (-1: the whole file). A later revision (`later`) is read
    // through its own cross-reference chain only when that chain links to the revision before it; a signed
    // revision is read as it is, whatever its earlier structure (linearized, for instance). Otherwise, and
    // when the bytes cannot be read at all, the table is rebuilt.
    State* state(int index, bool later) {
        const std::vector<Marker>& all = allMarkers();
        const qint64 length = index < 0 ? bytes.size() : all[static_cast<std::size_t>(index)].end;
        // Each revision is opened once through its own chain; its rebuilt table only when needed.
        const auto asIs = std::make_pair(index, false);
        auto known = states.find(asIs);
        if (known == states.end()) {
            std::unique_ptr<State> opened;
            bool chained = false;
            try {
                opened = open(bytes.constData(), length, false);
                const int previous = index < 0 ? static_cast<int>(all.size()) - 1 : index - 1;
                chained = previous < 0 || chainsTo(*opened, all[static_cast<std::size_t>(previous)], index);
            } catch (const std::exception&) {
                opened.reset();
            }
            linked[index] = chained;
            known = states.emplace(asIs, std::move(opened)).first;
        }
        if (known->second && (!later || linked[index])) return known->second.get();
        const auto rebuiltKey = std::make_pair(index, true);
        auto rebuiltState = states.find(rebuiltKey);
        if (rebuiltState == states.end())
            rebuiltState = states.emplace(rebuiltKey, openRebuilt(bytes, length)).first;
        return rebuiltState->second.get();
    }

    // The revision closed by marker `index` links its cross-reference section to the one `previous` names,
    // and that section lies in its own bytes.
    bool chainsTo(State& opened, const Marker& previous, int index) {
        Handle prev = opened.pdf->getTrailer().getKey("/Prev");
        if (!prev.isInteger() || prev.getIntValue() != previous.startxref) return false;
        if (index < 0) return true;
        const qint64 own = allMarkers()[static_cast<std::size_t>(index)].startxref;
        return own >= previous.end;
    }

    // The objects the revision closed by marker `index` changed against the revision before it, the one
    // closed by marker `previous`.
    const std::vector<Changed>& changedBy(int index, int previous, bool previousSigned) {
        State* before = state(previous, !previousSigned);
        State* after = state(index, true);
        const auto key = std::make_pair(index, static_cast<const State*>(before));
        auto known = changes.find(key);
        if (known != changes.end()) return known->second;
        std::vector<Changed> list;
        if (!before || !after) {
            list.push_back({QPDFObjGen(), Handle(), Handle(), true});
        } else {
            const auto read = [](State* from, QPDFObjGen object) {
                return from->pdf->getObjectByObjGen(object);
            };
            for (const auto& [object, entry] : after->table) {
                const auto old = before->table.find(object);
                if (old == before->table.end() || sameEntry(old->second, entry)) continue;
                Changed changed{object, Handle(), Handle()};
                try {
                    changed.before = read(before, object);
                    changed.after = read(after, object);
                    if (sameValue(changed.before, changed.after, 0)) continue;
                } catch (const std::exception&) {
                    changed.unreadable = true;
                }
                list.push_back(changed);
            }
            for (const auto& [object, entry] : before->table) {
                if (after->table.count(object)) continue;
                Changed changed{object, Handle(), Handle::newNull()};
                try {
                    changed.before = read(before, object);
                } catch (const std::exception&) {
                    changed.unreadable = true;
                }
                list.push_back(changed);
            }
            // A catalog or encryption of its own is a change of the whole document.
            try {
                Handle oldTrailer = before->pdf->getTrailer();
                Handle newTrailer = after->pdf->getTrailer();
                if (!sameItem(oldTrailer.getKey("/Encrypt"), newTrailer.getKey("/Encrypt"), 0))
                    list.push_back({QPDFObjGen(), Handle(), Handle(), false, "encryption changed"});
                Handle oldRoot = oldTrailer.getKey("/Root");
                Handle newRoot = newTrailer.getKey("/Root");
                if (oldRoot.getObjGen() != newRoot.getObjGen())
                    list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
        }
        return changes.emplace(key, std::move(list)).first->second;
    }
};

PdfRevisions::PdfRevisions(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = std::move(bytes);
}

PdfRevisions::~PdfRevisions() = default;

bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password;
    } catch (const std::exception&) {
    }
    return false;
}

int PdfRevisions::byteRangeCount(const QByteArray& bytes) {
    int count = 0;
    for (qsizetype at = bytes.indexOf("/ByteRange"); at >= 0; at = bytes.indexOf("/ByteRange", at + 10))
        ++count;
    return count;
}

std::optional<std::pair<qint64, qint64>> PdfRevisions::contentsSpan(const PdfDictionaryLocation& location) {
    // Our own reader's table of the latest revision first; qpdf's when that reader refuses the file, and
    // qpdf's full parse of the object when its bytes hold anything the scanner does not expect.
    if (ReaderRevisions* reader = _impl->ownReader()) {
        try {
            const PdfRevisionView& latest = reader->view(_impl->finalIndex(), true);
            if (!latest.trailer().getKey("/Root").isIndirect()) throw PdfReaderUnexpected("no /Root");
            const auto entry = latest.table().find({location.number, location.generation});
            if (entry == latest.table().end() || entry->second.type != 1) return std::nullopt;
            if (entry->second.offset < _impl->bytes.size()) {
                ContentsScanner scanner(_impl->bytes, entry->second.offset);
                if (auto span = scanner.find(location.number, location.generation, location.underValue))
                    return span;
            }
        } catch (const PdfReaderUnexpected&) {
            _impl->refuseOwnReader();
        }
    }
    try {
        Impl::State* latest = _impl->state(_impl->finalIndex(), true);
        if (!latest) return std::nullopt;
        const QPDFObjGen object(location.number, location.generation);
        const auto entry = latest->table.find(object);
        if (entry == latest->table.end() || entry->second.getType() != 1) return std::nullopt;
        // The object's own bytes read first; a full parse only when they hold anything unexpected.
        const qint64 offset = entry->second.getOffset();
        if (offset >= 0 && offset < _impl->bytes.size()) {
            ContentsScanner scanner(_impl->bytes, offset);
            if (auto span = scanner.find(location.number, location.generation, location.underValue))
                return span;
        }
        Handle dictionary = latest->pdf->getObjectByObjGen(object);
        if (location.underValue) {
            dictionary = dictionary.getKey("/V");
            if (dictionary.isIndirect()) return std::nullopt;
        }
        Handle contents = dictionary.getKey("/Contents");
        if (!contents.isString() || contents.isIndirect()) return std::nullopt;
        const qint64 start = contents.getParsedOffset();
        const QByteArray& bytes = _impl->bytes;
        if (start < 0 || start >= bytes.size() || bytes.at(start) != '<') return std::nullopt;
        const qsizetype close = bytes.indexOf('>', start);
        if (close < 0) return std::nullopt;
        return std::make_pair(start, static_cast<qint64>(close + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The first change the revisions after the signed one (closed by marker `signedIndex`) make beyond
// signing and long-term validation. `signedRoles` gives the roles of the signed revision's objects (none
// when it cannot be read), `signedHolds` whether that revision holds an object, `changedBy` what a
// revision changed against the one before it, `judgement` what a change makes of an object in a role.
template <typename H, typename RolesOf, typename Holds, typename ChangedBy, typename Judgement>
std::optional<PdfLaterChange> firstLaterChange(const QByteArray& bytes, const std::vector<Marker>& markers,
                                               int signedIndex, qint64 signedLength, RolesOf&& signedRoles,
                                               Holds&& signedHolds, ChangedBy&& changedBy,
                                               Judgement&& judgement) {
    const auto restIsBlank = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at < to; ++at)
            if (!isPdfWhitespace(bytes.at(at))) return false;
        return true;
    };
    const std::optional<Roles<H>> roles = signedRoles();
    if (!roles)
        return PdfLaterChange{0, 0, signedIndex + 1, QStringLiteral("the signed revision cannot be read")};

    // Each later revision that holds more than blank bytes, up to the end of the file.
    std::vector<int> later;
    qint64 from = signedLength;
    for (int i = signedIndex + 1; i < static_cast<int>(markers.size()); ++i) {
        if (!markers[static_cast<std::size_t>(i)].usable) continue;
        if (!restIsBlank(from, markers[static_cast<std::size_t>(i)].end)) later.push_back(i);
        from = markers[static_cast<std::size_t>(i)].end;
    }
    if (!restIsBlank(from, bytes.size())) later.push_back(-1);

    int revision = signedIndex + 1;
    int previous = signedIndex;
    for (const int index : later) {
        ++revision;
        const std::vector<ChangedObject<H>>& changes = changedBy(index, previous, previous == signedIndex);
        previous = index;
        for (const ChangedObject<H>& changed : changes) {
            // Objects made after the signed revision belong to what signing added, or hang from a change
            // judged where it refers to them.
            if (changed.object.getObj() != 0 && !signedHolds(changed.object)) continue;
            std::optional<std::string> why;
            if (!changed.whole.empty()) {
                why = changed.whole;
            } else if (changed.unreadable) {
                why = "cannot be read";
            } else {
                try {
                    why = judgement(changed, roleOf(*roles, changed.object, changed.before));
                } catch (const PdfReaderUnexpected&) {
                    throw;
                } catch (const std::exception& e) {
                    why = std::string("cannot be judged: ") + e.what();
                }
            }
            if (why)
                return PdfLaterChange{changed.object.getObj(), changed.object.getGen(), revision, text(*why)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PdfLaterChange> PdfRevisions::firstChangeAfter(qint64 signedLength) {
    const QByteArray& bytes = _impl->bytes;
    if (signedLength >= bytes.size() || _impl->blank(signedLength, bytes.size())) return std::nullopt;
    const std::vector<Marker>& markers = _impl->allMarkers();
    int signedIndex = -1;
    for (std::size_t i = 0; i < markers.size(); ++i)
        if (markers[i].end == signedLength) signedIndex = static_cast<int>(i);
    if (signedIndex < 0) {
        int revision = 1;
        for (const Marker& marker : markers) revision += marker.end < signedLength ? 1 : 0;
        return PdfLaterChange{0, 0, revision, QStringLiteral("the signed bytes end inside the revision")};
    }

    // Our own reader first; on anything it does not expect, qpdf reads the revisions as before.
    if (ReaderRevisions* own = _impl->ownReader()) {
        try {
            ReaderRevisions& reader = *own;
            const PdfRevisionView& signedView = reader.view(signedIndex, false);
            return firstLaterChange<PdfObject>(
                bytes, markers, signedIndex, signedLength,
                [&] { return std::optional<Roles<PdfObject>>(rolesOf(signedView.trailer())); },
                [&](PdfObjectId object) { return signedView.table().count(object) > 0; },
                [&](int index, int previous, bool previousSigned) -> const auto& {
                    return reader.changedBy(index, previous, previousSigned);
                },
                [&](const ReaderRevisions::Changed& changed, Role role) -> const auto& {
                    return reader.judged.of(changed, role);
                });
        } catch (const PdfReaderUnexpected&) {
            _impl->refuseOwnReader();
        }
    }

    Impl::State* signedState = _impl->state(signedIndex, false);
    return firstLaterChange<Handle>(
        bytes, markers, signedIndex, signedLength,
        [&]() -> std::optional<Roles<Handle>> {
            try {
                if (signedState) return rolesOf(signedState->pdf->getTrailer());
            } catch (const std::exception&) {
            }
            return std::nullopt;
        },
        [&](QPDFObjGen object) { return signedState->table.count(object) > 0; },
        [&](int index, int previous, bool previousSigned) -> const auto& {
            return _impl->changedBy(index, previous, previousSigned);
        },
        [&](const Impl::Changed& changed, Role role) -> const auto& {
            return _impl->judged.of(changed, role);
        });
}

int PdfRevisions::rebuiltSignedFieldCount() {
    if (!_impl->rebuilt) _impl->rebuilt = Impl::openRebuilt(_impl->bytes, _impl->bytes.size());
    if (!_impl->rebuilt) return 0;
    int count = 0;
    try {
        Handle form = _impl->rebuilt->pdf->getRoot().getKey("/AcroForm");
        std::set<QPDFObjGen> seen;
        std::vector<std::pair<Handle, int>> pending;
        for (Handle field : members(form.getKey("/Fields"))) pending.emplace_back(field, 0);
        while (!pending.empty() && seen.size() < kMaxWalked) {
            auto [node, depth] = pending.back();
            pending.pop_back();
            if (!node.isDictionary() || depth > kMaxDepth) continue;
            if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
            bool hasChildFields = false;
            for (Handle kid : members(node.getKey("/Kids"))) {
                if (kid.isDictionary() && kid.hasKey("/T")) {
                    hasChildFields = true;
                    pending.emplace_back(kid, depth + 1);
                }
            }
            if (!hasChildFields && isSignatureField(node) && node.getKey("/V").isDictionary()) ++count;
        }
    } catch (const std::exception&) {
    }
    return count;
}

QByteArray PdfRevisions::withRebuiltTable() {
    if (!_impl->rebuilt) _impl->rebuilt = Impl::openRebuilt(_impl->bytes, _impl->bytes.size());
    if (!_impl->rebuilt) return {};
    try {
        QPDF& pdf = *_impl->rebuilt->pdf;
        const std::map<QPDFObjGen, QPDFXRefEntry>& table = _impl->rebuilt->table;
        int size = 1;
        for (const auto& [object, entry] : table) size = std::max(size, object.getObj() + 1);
        // One classic table of the objects stored uncompressed; the offsets are the file's own.
        std::map<int, std::pair<qint64, int>> rows;
        for (const auto& [object, entry] : table)
            if (entry.getType() == 1) rows[object.getObj()] = {entry.getOffset(), object.getGen()};
        QByteArray out = _impl->bytes;
        out.append('\n');
        const qint64 tableAt = out.size();
        out.append("xref\n0 " + QByteArray::number(size) + "\n");
        for (int number = 0; number < size; ++number) {
            const auto row = rows.find(number);
            if (row == rows.end())
                out.append(number == 0 ? "0000000000 65535 f\r\n" : "0000000000 00000 f\r\n");
            else
                out.append(QByteArray::number(row->second.first).rightJustified(10, '0') + ' ' +
                           QByteArray::number(row->second.second).rightJustified(5, '0') + " n\r\n");
        }
        Handle trailer = pdf.getTrailer();
        QByteArray dictionary = "<< /Size " + QByteArray::number(size);
        for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
            Handle value = trailer.getKey(key);
            if (value.isNull()) continue;
            dictionary += QByteArray(" ") + key + ' ' + QByteArray::fromStdString(value.unparse());
        }
        dictionary += " >>";
        out.append("trailer\n" + dictionary + "\nstartxref\n" + QByteArray::number(tableAt) + "\n%%EOF\n");
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace velmora
