// Bounded ASN.1 reader over shared bytes.
#include "signatures/asn1/asn1_object.h"

#include <QDate>
#include <QTime>
#include <limits>

#include "signatures/asn1/asn1_common.h"
#include "signatures/asn1/der_writer.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// Reads BER and DER encodings into objects that share the input bytes and remember where their
// content lies. readAt checks one header at a time. A definite-length object leaves its content
// unread until elements() is first called, which reads the children and keeps them, while an
// indefinite-length one must read its children at once to find its end. The typed accessors check
// tag and form before they decode the content, and failures are raised as PkcsException. toDer
// returns the stored bytes unless needsReencoding finds an indefinite length or a constructed
// string, in which case it rebuilds the encoding from the elements.
[[noreturn]] void fail(const QString& message) {
    throw PkcsException(PkcsException::Kind::asn1, message);
}

// Supplies the type names for error messages and for kindName. A number without a case keeps its
// value in the text, so 9 becomes "UNIVERSAL 9".
QString universalName(quint32 tag) {
    switch (tag) {
        case 0:
            return QStringLiteral("END OF CONTENTS");
        case asn1tag::boolean:
            return QStringLiteral("BOOLEAN");
        case asn1tag::integer:
            return QStringLiteral("INTEGER");
        case asn1tag::bitString:
            return QStringLiteral("BIT STRING");
        case asn1tag::octetString:
            return QStringLiteral("OCTET STRING");
        case asn1tag::null:
            return QStringLiteral("NULL");
        case asn1tag::objectIdentifier:
            return QStringLiteral("OBJECT IDENTIFIER");
        case asn1tag::enumerated:
            return QStringLiteral("ENUMERATED");
        case asn1tag::utf8String:
            return QStringLiteral("UTF8String");
        case asn1tag::sequence:
            return QStringLiteral("SEQUENCE");
        case asn1tag::set:
            return QStringLiteral("SET");
        case asn1tag::numericString:
            return QStringLiteral("NumericString");
        case asn1tag::printableString:
            return QStringLiteral("PrintableString");
        case asn1tag::teletexString:
            return QStringLiteral("TeletexString");
        case asn1tag::ia5String:
            return QStringLiteral("IA5String");
        case asn1tag::utcTime:
            return QStringLiteral("UTCTime");
        case asn1tag::generalizedTime:
            return QStringLiteral("GeneralizedTime");
        case asn1tag::visibleString:
            return QStringLiteral("VisibleString");
        case asn1tag::universalString:
            return QStringLiteral("UniversalString");
        case asn1tag::bmpString:
            return QStringLiteral("BMPString");
        default:
            return QStringLiteral("UNIVERSAL ") + QString::number(tag);
    }
}

// Tells which types may be split into segments, so expect() accepts them constructed and toDer
// joins them. The range from NumericString to BMPString takes in the two time types as well, which
// is why isText has to exclude them again.
bool isStringTag(quint32 tag) {
    return tag == asn1tag::bitString || tag == asn1tag::octetString || tag == asn1tag::utf8String ||
           (tag >= asn1tag::numericString && tag <= asn1tag::bmpString);
}

// Digits of a time text; -1 when any character is not a digit.
int digits(QByteArrayView text, qsizetype from, qsizetype count) {
    // Checked before any character is read, so callers may ask past the end of the text and get -1
    // instead of testing the length themselves.
    if (from + count > text.size()) return -1;
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

[[noreturn]] void badTime() {
    throw PkcsException(PkcsException::Kind::asn1, QStringLiteral("Unable to decode time"));
}

// "YYMMDDhhmm[ss]" or "YYYYMMDDhh[mm[ss[.fff]]]", then "Z", "+hhmm", "-hhmm" or nothing (taken as UTC).
QDateTime parseTime(QByteArrayView text, bool generalized) {
    qsizetype pos = 0;
    int year = 0;
    if (generalized) {
        year = digits(text, 0, 4);
        pos = 4;
    } else {
        const int yy = digits(text, 0, 2);
        if (yy < 0) badTime();
        // Two-digit years cover 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
        year = yy < 50 ? 2000 + yy : 1900 + yy;
        pos = 2;
    }
    const int month = digits(text, pos, 2);
    const int day = digits(text, pos + 2, 2);
    const int hour = digits(text, pos + 4, 2);
    // A failed year of a GeneralizedTime is caught only here, together with the other fields. A
    // text that is too short also arrives as -1.
    if (year < 0 || month < 0 || day < 0 || hour < 0) badTime();
    // Steps over month, day and hour, so the position is now 8 for a UTCTime and 10 for a
    // GeneralizedTime.
    pos += 6;
    int minute = 0;
    int second = 0;
    int millis = 0;
    const auto isDigitAt = [&](qsizetype at) {
        return at < text.size() && text.at(at) >= '0' && text.at(at) <= '9';
    };
    // Only the first digit is tested here. A lone digit, as in "5Z", enters the branch and is then
    // refused because digits() returns -1 for the pair.
    if (isDigitAt(pos)) {
        minute = digits(text, pos, 2);
        pos += 2;
        if (minute < 0) badTime();
        if (isDigitAt(pos)) {
            second = digits(text, pos, 2);
            pos += 2;
            if (second < 0) badTime();
            if (generalized && pos < text.size() && (text.at(pos) == '.' || text.at(pos) == ',')) {
                ++pos;
                // The first fraction digit counts hundreds of milliseconds, the next tens, then
                // ones. After the third digit the scale is 0, so further digits are consumed
                // without effect: ".5" gives 500 and ".1239" gives 123.
                int scale = 100;
                bool any = false;
                while (isDigitAt(pos)) {
                    millis += (text.at(pos) - '0') * scale;
                    scale /= 10;
                    any = true;
                    ++pos;
                }
                if (!any) badTime();
            }
        }
    } else if (!generalized) {
        badTime();
    }
    int offsetSeconds = 0;
    if (pos < text.size()) {
        const char zone = text.at(pos);
        // The zone must end the text; characters after "Z" or after the offset make the whole time
        // unreadable.
        if (zone == 'Z' && pos + 1 == text.size()) {
            // UTC
        } else if ((zone == '+' || zone == '-') &&
                   (pos + 5 == text.size() || (generalized && pos + 3 == text.size()))) {
            const int oh = digits(text, pos + 1, 2);
            const int om = pos + 5 == text.size() ? digits(text, pos + 3, 2) : 0;
            if (oh < 0 || om < 0 || oh > 23 || om > 59) badTime();
            offsetSeconds = (oh * 3600 + om * 60) * (zone == '-' ? -1 : 1);
        } else {
            badTime();
        }
    } else if (!generalized) {
        badTime();
    }
    const QDate date(year, month, day);
    // QTime has no second 60, so a leap second is moved to second 59 instead of being refused.
    // Hour 24 or minute 60 still makes the time invalid, as 30 February does the date.
    const QTime time(hour, minute, second == 60 ? 59 : second, millis);
    if (!date.isValid() || !time.isValid()) badTime();
    QDateTime result(date, time, Qt::UTC);
    // The offset says how far local time is ahead of UTC, so it is subtracted: 12:00 with "+0200"
    // has the offset 7200 and becomes 10:00 UTC.
    return result.addSecs(-offsetSeconds);
}

}  // namespace

// Reads the one object that starts at the first byte. Bytes after its end are neither read nor
// reported. Empty input is raised as truncated.
Asn1Object Asn1Object::parse(const QByteArray& bytes) {
    return readAt(bytes, 0, bytes.size(), 0, 0);
}

Asn1Object Asn1Object::parse(const QByteArray& bytes, quint32 expectedUniversalTag) {
    Asn1Object object = parse(bytes);
    object.expect(expectedUniversalTag);
    return object;
}

// Reads the object at `pos`, whose header and content must end by `limit`. `limit` must not exceed
// the size of `data`, since bytes are checked against `limit` alone. `origin` only makes the
// offsets in messages relative to the outermost object, and `depth` bounds the recursion. The
// resulting `_end` is where a following sibling starts.
Asn1Object Asn1Object::readAt(const QByteArray& data, qsizetype pos, qsizetype limit, int depth,
                              qsizetype origin) {
    // Children are read with depth + 1, so this bounds the recursion that hostile or damaged
    // nesting could otherwise drive as deep as the input is long.
    if (depth > kMaxDepth)
        fail(QStringLiteral("ASN.1 nesting deeper than ") + QString::number(kMaxDepth) + " levels");
    const auto byteAt = [&](qsizetype at) { return static_cast<quint8>(data.at(at)); };
    // Does not return, because fail throws; the byte reads after each check rely on that.
    const auto truncated = [&]() -> void {
        fail(QStringLiteral("Truncated ASN.1 object at offset ") + QString::number(pos - origin));
    };
    if (pos >= limit) truncated();
    Asn1Object object;
    object._data = data;
    object._start = pos;
    object._origin = origin;
    object._depth = depth;
    object._identifier = byteAt(pos);
    object._class = static_cast<TagClass>(object._identifier >> 6);
    object._constructed = (object._identifier & 0x20) != 0;
    quint32 tag = object._identifier & 0x1f;
    qsizetype p = pos + 1;
    // Low bits all set mean the tag number follows in groups of seven bits, highest first, with
    // the top bit set on all but the last octet. Octets 81 01 give (1 << 7) | 1 = 129.
    if (tag == 0x1f) {
        tag = 0;
        for (int n = 0;; ++n) {
            if (p >= limit) truncated();
            const quint8 b = byteAt(p++);
            // Four octets carry 28 bits, so the tag number fits in 32 bits without overflow; a
            // fifth octet is refused.
            if (n == 4)
                fail(QStringLiteral("ASN.1 tag number too large at offset ") + QString::number(pos - origin));
            tag = (tag << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) break;
        }
    }
    object._tag = tag;
    // Two zero octets are legal only as the terminator of an indefinite length, and the loop below
    // consumes them there before calling this method. Met anywhere else they are an error.
    if (object._class == TagClass::universal && tag == 0)
        fail(QStringLiteral("Unexpected end-of-contents at offset ") + QString::number(pos - origin));
    if (p >= limit) truncated();
    const quint8 lengthByte = byteAt(p++);
    quint64 length = 0;
    // 0x80 announces an indefinite length, which needs a terminator among child elements. A
    // primitive object has no children, so its end could not be found.
    if (lengthByte == 0x80) {
        if (!object._constructed)
            fail(QStringLiteral("Indefinite length of a primitive object at offset ") +
                 QString::number(pos - origin));
        object._indefinite = true;
    } else if (lengthByte < 0x80) {
        length = lengthByte;
    } else {
        // In the long form the low seven bits count the length octets that follow: 82 01 00 gives
        // two octets and the length 256.
        const int count = lengthByte & 0x7f;
        if (count > 8 || lengthByte == 0xff)
            fail(QStringLiteral("Invalid ASN.1 length at offset ") + QString::number(pos - origin));
        if (limit - p < count) truncated();
        for (int i = 0; i < count; ++i) {
            if (length > (std::numeric_limits<quint64>::max() >> 8))
                fail(QStringLiteral("Invalid ASN.1 length at offset ") + QString::number(pos - origin));
            length = (length << 8) | byteAt(p++);
        }
    }
    object._contentStart = p;
    if (!object._indefinite) {
        // `p` is at most `limit` here, so the difference is not negative and the unsigned
        // comparison holds. Passing it also guarantees that the cast to qsizetype and the sum for
        // `_end` do not overflow.
        if (length > static_cast<quint64>(limit - p))
            fail(QStringLiteral("ASN.1 length beyond the available bytes at offset ") +
                 QString::number(pos - origin));
        object._contentLength = static_cast<qsizetype>(length);
        object._end = p + object._contentLength;
        // The content is not looked at yet, so errors inside a definite-length object surface only
        // when its elements or its value are asked for.
        return object;
    }
    // Indefinite length: the elements run up to the end-of-contents octets; they are kept as read.
    auto elements = std::make_shared<std::vector<Asn1Object>>();
    qsizetype q = p;
    for (;;) {
        // The terminator is tested before reading, since readAt would reject it as an object. A
        // single zero byte left before the limit does not match and is raised by readAt.
        if (limit - q >= 2 && data.at(q) == '\0' && data.at(q + 1) == '\0') break;
        if (q >= limit) truncated();
        elements->push_back(readAt(data, q, limit, depth + 1, origin));
        q = elements->back()._end;
    }
    // The content excludes the terminator while `_end` includes it. For 30 80 02 01 05 00 00 the
    // content is the 3 bytes from offset 2, and `_end` is 7.
    object._contentLength = q - p;
    object._end = q + 2;
    object._elements = std::move(elements);
    return object;
}

QString Asn1Object::kindName() const {
    switch (_class) {
        case TagClass::universal:
            return universalName(_tag);
        case TagClass::contextSpecific:
            return QStringLiteral("[") + QString::number(_tag) + "]";
        case TagClass::application:
            return QStringLiteral("[APPLICATION ") + QString::number(_tag) + "]";
        case TagClass::privateClass:
            return QStringLiteral("[PRIVATE ") + QString::number(_tag) + "]";
    }
    return {};
}

// Reads the children on the first call and keeps them in a shared list, so this const method
// writes to the object once. An indefinite-length object already has its list from readAt. If a
// child cannot be read, nothing is kept and the next call raises again.
const std::vector<Asn1Object>& Asn1Object::elements() const {
    if (!_constructed) wrongType(QStringLiteral("a constructed object"));
    if (!_elements) {
        auto elements = std::make_shared<std::vector<Asn1Object>>();
        // The children are bounded by this object's content, so a child whose length runs past its
        // parent is refused even when more bytes follow in the buffer.
        const qsizetype limit = _contentStart + _contentLength;
        qsizetype q = _contentStart;
        while (q < limit) {
            elements->push_back(readAt(_data, q, limit, _depth + 1, _origin));
            q = elements->back()._end;
        }
        _elements = std::move(elements);
    }
    return *_elements;
}

// The reference points into the list kept by elements(), so it must not outlive the objects that
// hold that list.
const Asn1Object& Asn1Object::at(int index) const {
    const auto& list = elements();
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        fail(QStringLiteral("Missing element ") + QString::number(index) + " in " + kindName());
    return list[static_cast<size_t>(index)];
}

const Asn1Object& Asn1Object::at(int index, quint32 expectedUniversalTag) const {
    return at(index).expect(expectedUniversalTag);
}

// Reads the encoding wrapped in the content of a primitive object, such as an OCTET STRING. Depth
// restarts at 0 and the origin moves to the content, so offsets in messages count from the wrapped
// object. Only its first object is returned.
Asn1Object Asn1Object::innerObject() const {
    if (_constructed) wrongType(QStringLiteral("a primitive object"));
    return readAt(_data, _contentStart, _contentStart + _contentLength, 0, _contentStart);
}

void Asn1Object::wrongType(const QString& expected) const {
    fail(QStringLiteral("Wrong ASN.1 type: expected ") + expected + ", found " + kindName());
}

// Checks the form as well as the tag: SEQUENCE and SET must be constructed, string types may be
// either, and the rest, such as INTEGER or BOOLEAN, must be primitive. Returns the object itself
// so that calls can be chained.
const Asn1Object& Asn1Object::expect(quint32 universalTag) const {
    if (!isUniversal(universalTag)) wrongType(universalName(universalTag));
    const bool mustBeConstructed = universalTag == asn1tag::sequence || universalTag == asn1tag::set;
    const bool mayBeConstructed = mustBeConstructed || isStringTag(universalTag);
    if ((mustBeConstructed && !_constructed) || (!mayBeConstructed && _constructed))
        fail(QStringLiteral("Malformed ") + kindName() + " at offset " + QString::number(_start - _origin));
    return *this;
}

ObjectIdentifier Asn1Object::toOid() const {
    expect(asn1tag::objectIdentifier);
    return ObjectIdentifier::fromContent(content());
}

// The first bit of the content is the sign, so FF is -1 while 128 needs the two bytes 00 80. An
// ENUMERATED is refused by the tag check.
BigInteger Asn1Object::toInteger() const {
    expect(asn1tag::integer);
    if (_contentLength == 0) fail(QStringLiteral("Empty INTEGER"));
    return BigInteger::fromTwosComplement(content());
}

int Asn1Object::toInt() const {
    const auto value = toInteger().toInt64();
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        fail(QStringLiteral("INTEGER out of range"));
    return static_cast<int>(*value);
}

bool Asn1Object::toBoolean() const {
    expect(asn1tag::boolean);
    if (_contentLength != 1) fail(QStringLiteral("Malformed BOOLEAN"));
    // Any non-zero byte counts as true, as BER allows; DER writes only FF.
    return _data.at(_contentStart) != '\0';
}

QByteArray Asn1Object::toOctets() const {
    expect(asn1tag::octetString);
    return rawStringBytes();
}

QByteArray Asn1Object::toBitStringBytes() const {
    expect(asn1tag::bitString);
    if (_constructed) fail(QStringLiteral("Constructed BIT STRING is not supported"));
    if (_contentLength < 1) fail(QStringLiteral("Malformed BIT STRING"));
    // The first content byte counts the unused low bits of the last byte. It is checked and then
    // dropped, so content 04 B0 returns B0 with no word of its four unused bits. A lone 00 is an
    // empty string, but a lone 03 is malformed, having no byte for the unused bits to lie in.
    const auto unused = static_cast<quint8>(_data.at(_contentStart));
    if (unused > 7 || (_contentLength == 1 && unused != 0)) fail(QStringLiteral("Malformed BIT STRING"));
    return _data.mid(_contentStart + 1, _contentLength - 1);
}

bool Asn1Object::isText() const {
    if (_class != TagClass::universal) return false;
    return _tag == asn1tag::utf8String || (_tag >= asn1tag::numericString && _tag <= asn1tag::bmpString &&
                                           _tag != asn1tag::utcTime && _tag != asn1tag::generalizedTime);
}

// Joins the segments of a constructed string in order, descending into segments that are
// constructed themselves. Each segment must carry the same universal tag as the string around it:
// 24 80 04 01 AA 04 01 BB 00 00 yields AA BB.
QByteArray Asn1Object::rawStringBytes() const {
    if (!_constructed) return content();
    QByteArray joined;
    for (const Asn1Object& segment : elements()) {
        if (!segment.isUniversal(_tag)) segment.wrongType(kindName());
        joined.append(segment.rawStringBytes());
    }
    return joined;
}

QString Asn1Object::toText() const {
    if (!isText()) wrongType(QStringLiteral("a character string"));
    const QByteArray raw = rawStringBytes();
    switch (_tag) {
        case asn1tag::utf8String:
            // Malformed UTF-8 does not raise; Qt puts replacement characters in its place.
            return QString::fromUtf8(raw);
        case asn1tag::bmpString: {
            if (raw.size() % 2 != 0) fail(QStringLiteral("Malformed BMPString"));
            QString text;
            text.reserve(raw.size() / 2);
            // Each pair of bytes, high byte first, becomes one UTF-16 unit: 00 E9 is U+00E9.
            for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
                text.append(QChar(static_cast<char16_t>((static_cast<quint8>(raw.at(i)) << 8) |
                                                        static_cast<quint8>(raw.at(i + 1)))));
            return text;
        }
        case asn1tag::universalString: {
            if (raw.size() % 4 != 0) fail(QStringLiteral("Malformed UniversalString"));
            std::u32string units;
            for (qsizetype i = 0; i + 3 < raw.size(); i += 4) {
                const char32_t u = (char32_t(static_cast<quint8>(raw.at(i))) << 24) |
                                   (char32_t(static_cast<quint8>(raw.at(i + 1))) << 16) |
                                   (char32_t(static_cast<quint8>(raw.at(i + 2))) << 8) |
                                   char32_t(static_cast<quint8>(raw.at(i + 3)));
                // Values above the last Unicode code point are replaced by U+FFFD instead of
                // failing the whole text.
                units.push_back(u > 0x10ffff ? char32_t(0xfffd) : u);
            }
            return QString::fromUcs4(units.data(), static_cast<qsizetype>(units.size()));
        }
        default:
            // The remaining character strings, PrintableString and TeletexString among them, are
            // taken one byte per character, so this step cannot fail.
            return QString::fromLatin1(raw);
    }
}

QDateTime Asn1Object::toTime() const {
    // expect() would let a constructed time pass, so the form is tested here; parseTime needs the
    // text in one piece.
    if (!isTime() || _constructed) badTime();
    if (_contentLength > 32) badTime();
    return parseTime(contentView(), _tag == asn1tag::generalizedTime);
}

// Builds text for display and turns a decoding failure into a placeholder. The recursion enters
// this method again for each child, so one unreadable child is marked in its place while its
// siblings are still shown. A SEQUENCE of the INTEGER 5 and a true BOOLEAN reads "SEQUENCE {5,
// true}".
QString Asn1Object::genericText() const {
    try {
        if (isText()) return toText();
        if (isTime()) return toTime().toString(Qt::ISODate);
        if (_class == TagClass::universal) {
            switch (_tag) {
                case asn1tag::objectIdentifier:
                    return toOid().name();
                case asn1tag::integer:
                case asn1tag::enumerated:
                    // toInteger() cannot serve here because it refuses ENUMERATED, so the form is
                    // checked by hand.
                    return _constructed ? QStringLiteral("(malformed)")
                                        : BigInteger::fromTwosComplement(content()).toDecimal();
                case asn1tag::boolean:
                    return toBoolean() ? QStringLiteral("true") : QStringLiteral("false");
                case asn1tag::null:
                    return QStringLiteral("NULL");
                case asn1tag::octetString:
                    return Pkcs::toHex(toOctets());
                case asn1tag::bitString:
                    return QStringLiteral("BIT STRING ") + Pkcs::toHex(toBitStringBytes());
                default:
                    break;
            }
        }
        if (_constructed) {
            QStringList parts;
            for (const Asn1Object& element : elements()) parts.append(element.genericText());
            return kindName() + " {" + parts.join(QStringLiteral(", ")) + "}";
        }
        return kindName() + " " + Pkcs::toHex(content());
    } catch (const PkcsException&) {
        return QStringLiteral("(unreadable ") + kindName() + ")";
    }
}

namespace {

qsizetype scanForBer(const QByteArray& data, qsizetype pos, qsizetype limit, int depth, bool& found);

// Reads the one encoding at `pos` by the rules of Asn1Object::readAt without making objects, down to every
// primitive object inside it, and sets `found` when it or one inside it has an indefinite length or is a
// constructed string other than a BIT STRING. Its end; -1 where reading it would fail.
qsizetype scanOneForBer(const QByteArray& data, qsizetype pos, qsizetype limit, int depth, bool& found) {
    const auto byteAt = [&](qsizetype at) { return static_cast<quint8>(data.at(at)); };
    // These checks have to accept and refuse the same input as readAt: needsReencoding trusts a
    // successful scan and then does not read the elements. A change to the header rules must be
    // made in both places.
    if (depth > Asn1Object::kMaxDepth || pos >= limit) return -1;
    const quint8 identifier = byteAt(pos);
    const bool constructed = (identifier & 0x20) != 0;
    const bool universal = (identifier >> 6) == 0;
    quint32 tag = identifier & 0x1f;
    qsizetype p = pos + 1;
    if (tag == 0x1f) {
        tag = 0;
        for (int n = 0;; ++n) {
            if (p >= limit || n == 4) return -1;
            const quint8 b = byteAt(p++);
            tag = (tag << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) break;
        }
    }
    if ((universal && tag == 0) || p >= limit) return -1;
    const quint8 lengthByte = byteAt(p++);
    if (lengthByte == 0x80) {
        if (!constructed) return -1;
        found = true;
        // The elements run up to the end-of-contents octets, each read up to the enclosing limit.
        qsizetype q = p;
        for (;;) {
            if (limit - q >= 2 && data.at(q) == '\0' && data.at(q + 1) == '\0') break;
            q = scanOneForBer(data, q, limit, depth + 1, found);
            if (q < 0) return -1;
        }
        return q + 2;
    }
    quint64 length = lengthByte;
    if (lengthByte > 0x80) {
        const int count = lengthByte & 0x7f;
        if (count > 8 || lengthByte == 0xff || limit - p < count) return -1;
        length = 0;
        for (int i = 0; i < count; ++i) {
            if (length > (std::numeric_limits<quint64>::max() >> 8)) return -1;
            length = (length << 8) | byteAt(p++);
        }
    }
    if (length > static_cast<quint64>(limit - p)) return -1;
    const qsizetype end = p + static_cast<qsizetype>(length);
    if (constructed) {
        // The scan goes on after setting `found`, because an unreadable encoding further on must
        // still give -1.
        if (universal && isStringTag(tag) && tag != asn1tag::bitString) found = true;
        if (scanForBer(data, p, end, depth + 1, found) < 0) return -1;
    }
    return end;
}

// As scanOneForBer for the encodings that follow one another in data[pos, limit).
qsizetype scanForBer(const QByteArray& data, qsizetype pos, qsizetype limit, int depth, bool& found) {
    while (pos < limit) {
        pos = scanOneForBer(data, pos, limit, depth, found);
        if (pos < 0) return -1;
    }
    return pos;
}

}  // namespace

bool Asn1Object::needsReencoding() const {
    if (_indefinite) return true;
    if (!_constructed) return false;
    if (_class == TagClass::universal && isStringTag(_tag) && _tag != asn1tag::bitString) return true;
    // Most objects are DER throughout: their bytes tell it without reading their elements. Bytes that do
    // not read take the walk over the elements, which raises where reading them raises.
    bool found = false;
    // Depth and bounds match those used by elements(), so the nesting limit falls at the same
    // level in both. When the scan fails, `found` is ignored, since it covers only the part before
    // the failure.
    if (scanForBer(_data, _contentStart, _contentStart + _contentLength, _depth + 1, found) >= 0)
        return found;
    for (const Asn1Object& element : elements())
        if (element.needsReencoding()) return true;
    return false;
}

// An object that needs no change is returned in its stored bytes. Otherwise the identifier is
// kept, the content is rebuilt and a definite length is written: 30 80 02 01 05 00 00 becomes 30
// 03 02 01 05.
QByteArray Asn1Object::toDer() const {
    if (!needsReencoding()) return encoded();
    qsizetype identifierLength = 1;
    // Measures a tag number in the long form: for 9F 81 01 the loop passes 81 and stops at 01, and
    // the last step counts that octet, giving 3. readAt has already checked these octets, so the
    // loop ends inside the data.
    if ((_identifier & 0x1f) == 0x1f) {
        while (static_cast<quint8>(_data.at(_start + identifierLength)) & 0x80) ++identifierLength;
        ++identifierLength;
    }
    QByteArray identifier = _data.mid(_start, identifierLength);
    QByteArray content;
    if (_class == TagClass::universal && _constructed && isStringTag(_tag) && _tag != asn1tag::bitString) {
        // DER writes strings primitive: the segments joined.
        identifier[0] = static_cast<char>(_identifier & ~0x20);
        content = rawStringBytes();
    } else {
        for (const Asn1Object& element : elements()) content.append(element.toDer());
    }
    QByteArray out = identifier;
    // The length can be written only now, because re-encoded children may differ in size from
    // their stored form.
    out.append(DerWriter::length(content.size()));
    out.append(content);
    return out;
}

}  // namespace velmora
