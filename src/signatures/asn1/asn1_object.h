// The program's own bounded ASN.1 reader. An `Asn1Object` is one TLV over shared bytes: its tag (class,
// constructed flag, number), the spans of its header and content, and its elements, read lazily the first
// time they are asked for. Reading never goes past the bytes: a length must fit in what remains of the
// enclosing object, lengths are checked for overflow, and nesting deeper than `kMaxDepth` is refused.
// DER and BER definite lengths are read, and BER indefinite lengths where CMS files of other tools use them;
// `toDer()` writes DER again. Every failure is a PkcsException of kind asn1.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "signatures/asn1/big_integer.h"
#include "signatures/asn1/object_identifier.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

// Universal tag numbers used by the model.
namespace asn1tag {
inline constexpr quint32 boolean = 1;
inline constexpr quint32 integer = 2;
inline constexpr quint32 bitString = 3;
inline constexpr quint32 octetString = 4;
inline constexpr quint32 null = 5;
inline constexpr quint32 objectIdentifier = 6;
inline constexpr quint32 enumerated = 10;
inline constexpr quint32 utf8String = 12;
inline constexpr quint32 sequence = 16;
inline constexpr quint32 set = 17;
inline constexpr quint32 numericString = 18;
inline constexpr quint32 printableString = 19;
inline constexpr quint32 teletexString = 20;
inline constexpr quint32 ia5String = 22;
inline constexpr quint32 utcTime = 23;
inline constexpr quint32 generalizedTime = 24;
inline constexpr quint32 visibleString = 26;
inline constexpr quint32 universalString = 28;
inline constexpr quint32 bmpString = 30;
}  // namespace asn1tag

class Asn1Object {
public:
    enum class TagClass : quint8 { universal = 0, application = 1, contextSpecific = 2, privateClass = 3 };
    static constexpr int kMaxDepth = 48;

    // The first object of `bytes`; bytes after it are ignored.
    static Asn1Object parse(const QByteArray& bytes);
    // The first object of `bytes`, which must be of the given universal type.
    static Asn1Object parse(const QByteArray& bytes, quint32 expectedUniversalTag);

    TagClass tagClass() const { return _class; }
    bool isConstructed() const { return _constructed; }
    quint32 tagNumber() const { return _tag; }
    // The first identifier octet (0x30 for a SEQUENCE, 0xA0 for a constructed [0], ...).
    quint8 tagByte() const { return _identifier; }
    bool isUniversal(quint32 tag) const { return _class == TagClass::universal && _tag == tag; }
    bool isContext(quint32 tag) const { return _class == TagClass::contextSpecific && _tag == tag; }
    bool isSequence() const { return isUniversal(asn1tag::sequence) && _constructed; }
    bool isSet() const { return isUniversal(asn1tag::set) && _constructed; }
    bool isIndefinite() const { return _indefinite; }
    // A readable name of the kind: "SEQUENCE", "OCTET STRING", "[0]", "[APPLICATION 3]", ...
    QString kindName() const;

    // The object as read: header, content and, for an indefinite length, the end-of-contents octets.
    QByteArray encoded() const { return _data.mid(_start, _end - _start); }
    QByteArrayView encodedView() const { return QByteArrayView(_data).sliced(_start, _end - _start); }
    qsizetype encodedLength() const { return _end - _start; }
    QByteArray content() const { return _data.mid(_contentStart, _contentLength); }
    QByteArrayView contentView() const { return QByteArrayView(_data).sliced(_contentStart, _contentLength); }

    // Elements of a constructed object, in stored order (read on first use, then kept).
    const std::vector<Asn1Object>& elements() const;
    int size() const { return static_cast<int>(elements().size()); }
    // Element `index`; a missing element is a PkcsException.
    const Asn1Object& at(int index) const;
    // Element `index`, which must be of the given universal type.
    const Asn1Object& at(int index, quint32 expectedUniversalTag) const;

    // The first object inside this object's content, read over the same bytes without copying them: an
    // encoding wrapped in a primitive string (an envelope nested as an envelope's content). Its nesting
    // depth counts from 0 again; bytes after it in the content are ignored.
    Asn1Object innerObject() const;

    // Throws a PkcsException (wrong type) unless this is the given universal type.
    const Asn1Object& expect(quint32 universalTag) const;

    // Decoded values; each throws a PkcsException when the object is not of the matching type.
    ObjectIdentifier toOid() const;
    BigInteger toInteger() const;
    // An INTEGER that must fit in an int.
    int toInt() const;
    bool toBoolean() const;
    // OCTET STRING bytes; a constructed (BER) OCTET STRING gives its segments joined.
    QByteArray toOctets() const;
    // BIT STRING bits as bytes, without the unused-bits octet.
    QByteArray toBitStringBytes() const;
    // Any character string type (UTF8String, PrintableString, IA5String, TeletexString, BMPString, ...).
    QString toText() const;
    bool isText() const;
    // UTCTime or GeneralizedTime as a UTC instant ("Unable to decode time" for anything else).
    QDateTime toTime() const;
    bool isTime() const { return isUniversal(asn1tag::utcTime) || isUniversal(asn1tag::generalizedTime); }

    // A generic text form of any object (used for values no caller decodes).
    QString genericText() const;

    // DER bytes of this object: the bytes as read when they hold no indefinite length and no
    // constructed string; otherwise the object written again in DER.
    QByteArray toDer() const;

private:
    Asn1Object() = default;
    // Reads the object at `pos`; offsets in failure texts count from `origin`, where the encoding being read
    // begins.
    static Asn1Object readAt(const QByteArray& data, qsizetype pos, qsizetype limit, int depth,
                             qsizetype origin);
    bool needsReencoding() const;
    // Content of a string type, a constructed (BER) string's segments joined.
    QByteArray rawStringBytes() const;
    [[noreturn]] void wrongType(const QString& expected) const;

    QByteArray _data;
    qsizetype _start = 0;
    qsizetype _origin = 0;
    qsizetype _contentStart = 0;
    qsizetype _contentLength = 0;
    qsizetype _end = 0;
    quint32 _tag = 0;
    int _depth = 0;
    TagClass _class = TagClass::universal;
    quint8 _identifier = 0;
    bool _constructed = false;
    bool _indefinite = false;
    mutable std::shared_ptr<const std::vector<Asn1Object>> _elements;
};

}  // namespace velmora
