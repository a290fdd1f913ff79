// Operations shared by the certificate and CMS model: the digest algorithms the model knows, the digest
// factory, the PKCS#1 DigestInfo encoding, the pairs of an X.501 Name, byte-list equality, the hex dump, the
// readable text of an ASN.1 value, and the readable names of object identifiers.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "signatures/asn1/asn1_object.h"
#include "signatures/asn1/object_identifier.h"

namespace velmora {

// The digest algorithms of the model, in this order.
enum class HashAlgorithm { sha1, sha256, sha384, sha512 };

// "HashAlgorithm.sha256", ...
QString toString(HashAlgorithm algorithm);
// The identifier written for the algorithm in a DigestInfo (1.3.14.3.2.26, 2.16.840.1.101.3.4.2.1, ...).
ObjectIdentifier digestOid(HashAlgorithm algorithm);
int digestLength(HashAlgorithm algorithm);

// A message digest ready for input.
class Digest {
public:
    explicit Digest(HashAlgorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    HashAlgorithm algorithm() const { return _algorithm; }
    Digest& update(QByteArrayView bytes);
    // The digest of everything given; the object is then spent.
    QByteArray finish();
    // The digest of everything given followed by `rest`; this object is left as it was, so more can be
    // given to it.
    QByteArray finishedWith(QByteArrayView rest) const;

private:
    HashAlgorithm _algorithm;
    struct Context;
    std::unique_ptr<Context> _context;
};

// A value of an X.501 name pair: a decoded text, a date, bytes, or the ASN.1 object as it is.
using Asn1Value = std::variant<QString, QDateTime, QByteArray, Asn1Object>;

struct NamePair {
    ObjectIdentifier type;
    Asn1Value value;
};

// The pairs of an X.501 Name, walked one at a time in stored order: elements that are not a SET and
// members that are not a SEQUENCE opening with an OBJECT IDENTIFIER are skipped.
class NamePairs {
public:
    explicit NamePairs(Asn1Object name) : _name(std::move(name)) {}

    class iterator {
    public:
        using value_type = NamePair;
        using difference_type = std::ptrdiff_t;
        const NamePair& operator*() const { return *_current; }
        const NamePair* operator->() const { return &*_current; }
        iterator& operator++() {
            advance();
            return *this;
        }
        // Only the end is compared against: two iterators are equal when both are at the end.
        bool operator==(const iterator& other) const { return !_current && !other._current; }

    private:
        friend class NamePairs;
        iterator() = default;
        explicit iterator(const Asn1Object* name) : _name(name), _member(-1) { advance(); }
        void advance();
        const Asn1Object* _name = nullptr;
        int _rdn = 0;
        int _member = -1;
        std::optional<NamePair> _current;
    };

    iterator begin() const { return iterator(&_name); }
    iterator end() const { return iterator(); }
    std::vector<NamePair> toList() const;
    // The first value of the given attribute type, as text ("" when absent).
    QString firstText(const char* dottedOid) const;

private:
    Asn1Object _name;
};

// The shared operations (stateless).
class Pkcs {
public:
    // Digest algorithm of a signature or digest algorithm identifier; "Unsupported signature digest <oid>"
    // for any other.
    static HashAlgorithm commonDigestAlgorithm(const ObjectIdentifier& oid);
    static std::unique_ptr<Digest> getDigest(HashAlgorithm algorithm) {
        return std::make_unique<Digest>(algorithm);
    }
    static QByteArray digest(HashAlgorithm algorithm, QByteArrayView data);
    // DER of the DigestInfo SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING hash }.
    static QByteArray derEncode(const QByteArray& hash, HashAlgorithm algorithm);
    static NamePairs namesFromAsn1(const Asn1Object& name) { return NamePairs(name); }
    static bool listEquality(QByteArrayView a, QByteArrayView b) { return a.size() == b.size() && a == b; }
    // Lower-case hex pairs joined by ":"; from 35 bytes on only the first 20, "(...)" and the last 10.
    static QString toHex(const QByteArray& bytes);
    static QString toHex(const std::optional<QByteArray>& bytes) {
        return bytes ? toHex(*bytes) : QStringLiteral("(null)");
    }
    // The value decoded where it is a UTF8String, UTCTime, TeletexString, PrintableString, OCTET STRING or
    // IA5String; otherwise the object itself.
    static Asn1Value decodedValue(const Asn1Object& object);
    static QString asn1ToString(const Asn1Value& value);
    static QString asn1ToString(const Asn1Object& object) { return asn1ToString(Asn1Value(object)); }
};

// The readable name of an object identifier (also `ObjectIdentifier::name()`).
QString oiName(const ObjectIdentifier& oid);

}  // namespace velmora
