// Shared operations of the certificate and CMS model.
#include "signatures/asn1/asn1_common.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <QHash>
#include <QStringList>
#include <array>

#include "signatures/asn1/der_writer.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// Names of well-known identifiers the reader knows by itself (attribute types of names, key and signature
// algorithms). They are fixed here, so dumps do not depend on a library's registry.
const QHash<QString, QString>& knownNames() {
    // Gives the certificate and CMS code its common tools: names for object identifiers, hashing,
    // walking the attributes of a distinguished name, and turning ASN.1 values into readable text.
    // Hashing goes through Digest, which owns an OpenSSL context, and Pkcs::digest is its one-call
    // form. Name attributes are decoded by Pkcs::decodedValue as the iterator moves, and
    // asn1ToString makes the text, taking identifier names from the two tables here.
    static const QHash<QString, QString> names = {
        {"2.5.4.3", "commonName"},
        {"2.5.4.4", "surname"},
        {"2.5.4.5", "serialNumber"},
        {"2.5.4.6", "countryName"},
        {"2.5.4.7", "localityName"},
        {"2.5.4.8", "stateOrProvinceName"},
        {"2.5.4.9", "streetAddress"},
        {"2.5.4.10", "organizationName"},
        {"2.5.4.11", "organizationalUnitName"},
        {"2.5.4.12", "title"},
        {"2.5.4.13", "description"},
        {"2.5.4.17", "postalCode"},
        {"2.5.4.42", "givenName"},
        {"2.5.4.43", "initials"},
        {"2.5.4.44", "generationQualifier"},
        {"2.5.4.46", "dnQualifier"},
        {"2.5.4.65", "pseudonym"},
        {"0.9.2342.19200300.100.1.25", "domainComponent"},
        {"0.9.2342.19200300.100.1.1", "userId"},
        {"1.2.840.113549.1.1.1", "rsaEncryption"},
        {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
        {"1.2.840.113549.1.1.10", "rsassaPss"},
        {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
        {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption"},
        {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption"},
        {"1.2.840.10045.2.1", "id-ecPublicKey"},
        {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256"},
        {"1.2.840.10045.4.3.3", "ecdsa-with-SHA384"},
        {"1.2.840.10045.4.3.4", "ecdsa-with-SHA512"},
        {"1.2.840.113549.1.9.6", "countersignature"},
        {"1.2.840.113549.1.9.16.2.47", "signingCertificateV2"},
        {"1.2.840.113549.1.9.16.2.12", "signingCertificate"},
        {"1.2.840.113549.1.9.16.1.4", "tSTInfo"},
    };
    return names;
}

// The object names of the model.
const QHash<QString, QString>& modelNames() {
    // No identifier stands in both tables, so the order in which oiName asks them doesn't change a
    // result. Keep it so when adding entries.
    static const QHash<QString, QString> names = {
        {"1.2.840.113549.1.9.1", "emailAddress"},
        {"1.2.840.113549.1.7.2", "signedData"},
        {"2.16.840.1.113730.1.13", "netscape-comment"},
        {"1.3.14.3.2.26", "sha1"},
        {"1.2.840.113549.1.9.3", "contentType"},
        {"1.2.840.113549.1.9.5", "signingTime"},
        {"1.2.840.113549.1.9.4", "messageDigest"},
        {"1.2.840.113549.1.9.15", "smimeCapabilities"},
        {"1.2.840.113549.1.7.1", "data"},
        {"2.16.840.1.101.3.4.2.1", "sha256"},
        {"2.16.840.1.101.3.4.2.2", "sha384"},
        {"2.16.840.1.101.3.4.2.3", "sha512"},
        {"1.2.840.113549.1.9.16.2.14", "timestamp"},
        {"2.5.4.97", "organizationIdentifier"},
    };
    return names;
}

// The returned descriptions belong to OpenSSL and must not be freed.
const EVP_MD* evpOf(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::sha1:
            return EVP_sha1();
        case HashAlgorithm::sha256:
            return EVP_sha256();
        case HashAlgorithm::sha384:
            return EVP_sha384();
        case HashAlgorithm::sha512:
            return EVP_sha512();
    }
    // Reached only for a value outside the four named ones.
    return EVP_sha256();
}

}  // namespace

QString toString(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::sha1:
            return QStringLiteral("HashAlgorithm.sha1");
        case HashAlgorithm::sha256:
            return QStringLiteral("HashAlgorithm.sha256");
        case HashAlgorithm::sha384:
            return QStringLiteral("HashAlgorithm.sha384");
        case HashAlgorithm::sha512:
            return QStringLiteral("HashAlgorithm.sha512");
    }
    return {};
}

// These identifiers must agree with the plain digest entries in commonDigestAlgorithm, so that an
// identifier written here reads back as the same algorithm.
ObjectIdentifier digestOid(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::sha1:
            return ObjectIdentifier(QStringLiteral("1.3.14.3.2.26"));
        case HashAlgorithm::sha256:
            return ObjectIdentifier(QStringLiteral("2.16.840.1.101.3.4.2.1"));
        case HashAlgorithm::sha384:
            return ObjectIdentifier(QStringLiteral("2.16.840.1.101.3.4.2.2"));
        case HashAlgorithm::sha512:
            return ObjectIdentifier(QStringLiteral("2.16.840.1.101.3.4.2.3"));
    }
    return {};
}

// The length is in bytes: SHA-256 gives 256 / 8 = 32.
int digestLength(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::sha1:
            return 20;
        case HashAlgorithm::sha256:
            return 32;
        case HashAlgorithm::sha384:
            return 48;
        case HashAlgorithm::sha512:
            return 64;
    }
    return 0;
}

// Owns the OpenSSL context. Freeing null is allowed, so destruction also works when the allocation
// in the Digest constructor failed.
struct Digest::Context {
    EVP_MD_CTX* ctx = nullptr;
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(HashAlgorithm algorithm) : _algorithm(algorithm), _context(std::make_unique<Context>()) {
    _context->ctx = EVP_MD_CTX_new();
    // If this throws, the already built _context member is destroyed and frees the OpenSSL
    // context, though ~Digest doesn't run.
    if (_context->ctx == nullptr || EVP_DigestInit_ex(_context->ctx, evpOf(algorithm), nullptr) != 1) {
        // Empties this thread's OpenSSL error queue, so that a later check doesn't pick up this
        // failure.
        ERR_clear_error();
        throw PkcsException(PkcsException::Kind::notImplemented,
                            QStringLiteral("Digest unavailable: ") + toString(algorithm));
    }
}

// Defined here because destroying the context needs the full definition of Context above.
Digest::~Digest() = default;

// Returns the object so that calls can be chained, as Pkcs::digest does. Empty input leaves the
// hash unchanged.
Digest& Digest::update(QByteArrayView bytes) {
    if (!bytes.isEmpty()) EVP_DigestUpdate(_context->ctx, bytes.data(), static_cast<size_t>(bytes.size()));
    return *this;
}

// Ends the running hash: no update may follow. Use finishedWith to get a value and carry on.
QByteArray Digest::finish() {
    // The buffer has room for the largest digest and is then cut to the length OpenSSL reports,
    // such as 20 bytes for SHA-1.
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(_context->ctx, reinterpret_cast<unsigned char*>(out.data()), &length);
    out.truncate(length);
    return out;
}

// Works on a copy of the context, so the running hash stays open: after update("ab"),
// finishedWith("c") gives the hash of "abc", and this object still stands at "ab".
QByteArray Digest::finishedWith(QByteArrayView rest) const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    // The chain stops at the first step that fails, so a null copy is never used.
    const bool ok =
        copy != nullptr && EVP_MD_CTX_copy_ex(copy, _context->ctx) == 1 &&
        (rest.isEmpty() || EVP_DigestUpdate(copy, rest.data(), static_cast<size_t>(rest.size())) == 1) &&
        EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char*>(out.data()), &length) == 1;
    // Freed before the throw below, so neither path leaks the copy.
    EVP_MD_CTX_free(copy);
    if (!ok) {
        ERR_clear_error();
        throw PkcsException(PkcsException::Kind::notImplemented,
                            QStringLiteral("Digest unavailable: ") + toString(_algorithm));
    }
    out.truncate(length);
    return out;
}

// Moves to the next usable attribute, resuming from the saved _rdn and _member. For a name whose
// first set holds one pair and whose second holds two, the stops are (0,0), (1,0), (1,1), then the
// end.
void NamePairs::iterator::advance() {
    // Cleared first, so no old pair remains once the end is reached.
    _current.reset();
    if (_name == nullptr) return;
    const auto& rdns = _name->elements();
    while (static_cast<size_t>(_rdn) < rdns.size()) {
        const Asn1Object& rdn = rdns[static_cast<size_t>(_rdn)];
        if (rdn.isSet()) {
            const auto& members = rdn.elements();
            // Incremented before use: -1 stands for "before the first member", and a resumed walk
            // doesn't return the same pair twice.
            while (static_cast<size_t>(++_member) < members.size()) {
                const Asn1Object& member = members[static_cast<size_t>(_member)];
                // A member without a leading object identifier is passed over, and the walk goes
                // on with the next one.
                if (!member.isSequence() || member.size() < 1 ||
                    !member.at(0).isUniversal(asn1tag::objectIdentifier))
                    continue;
                // An attribute that has a type but no value yields empty text.
                Asn1Value value = member.size() > 1 ? Pkcs::decodedValue(member.at(1)) : Asn1Value(QString());
                _current = NamePair{member.at(0).toOid(), std::move(value)};
                return;
            }
        }
        ++_rdn;
        // Restarts the member count for the next set; without it the first members there would be
        // skipped.
        _member = -1;
    }
    // Marks the end; a further call returns at once.
    _name = nullptr;
}

std::vector<NamePair> NamePairs::toList() const {
    std::vector<NamePair> list;
    for (const NamePair& pair : *this) list.push_back(pair);
    return list;
}

QString NamePairs::firstText(const char* dottedOid) const {
    for (const NamePair& pair : *this)
        if (pair.type == dottedOid) return Pkcs::asn1ToString(pair.value);
    return {};
}

// Takes both signature and plain digest identifiers: "1.2.840.113549.1.1.11" and
// "2.16.840.1.101.3.4.2.1" each give sha256. An identifier not in the table throws.
HashAlgorithm Pkcs::commonDigestAlgorithm(const ObjectIdentifier& oid) {
    static const QHash<QString, HashAlgorithm> table = {
        {"1.2.840.113549.1.1.5", HashAlgorithm::sha1},     {"1.3.14.3.2.26", HashAlgorithm::sha1},
        {"1.2.840.113549.1.1.11", HashAlgorithm::sha256},  {"2.16.840.1.101.3.4.2.1", HashAlgorithm::sha256},
        {"1.2.840.10045.4.3.2", HashAlgorithm::sha256},    {"1.2.840.113549.1.1.12", HashAlgorithm::sha384},
        {"2.16.840.1.101.3.4.2.2", HashAlgorithm::sha384}, {"1.2.840.113549.1.1.13", HashAlgorithm::sha512},
        {"2.16.840.1.101.3.4.2.3", HashAlgorithm::sha512},
    };
    const auto it = table.constFind(oid.dotted());
    if (it == table.constEnd())
        throw PkcsException(PkcsException::Kind::notImplemented,
                            QStringLiteral("Unsupported signature digest ") + oid.dotted());
    return *it;
}

QByteArray Pkcs::digest(HashAlgorithm algorithm, QByteArrayView data) {
    return Digest(algorithm).update(data).finish();
}

// Wraps a finished hash, which must have been made with the same algorithm, as a DigestInfo. For
// SHA-256 the identifier part takes 15 bytes and the octet string 34, so with the 2-byte outer
// header the result is 51 bytes.
QByteArray Pkcs::derEncode(const QByteArray& hash, HashAlgorithm algorithm) {
    // The algorithm identifiers, encoded once: every RSA signature check makes a DigestInfo.
    static const std::array<QByteArray, 4> identifiers = [] {
        // Indexed by the enumeration's numeric value, so the four algorithms must keep the values
        // 0 to 3. A new algorithm needs a larger array and a place in this loop.
        std::array<QByteArray, 4> encoded;
        for (const HashAlgorithm known :
             {HashAlgorithm::sha1, HashAlgorithm::sha256, HashAlgorithm::sha384, HashAlgorithm::sha512})
            encoded[static_cast<std::size_t>(known)] =
                DerWriter::sequence({DerWriter::objectIdentifier(digestOid(known)), DerWriter::null()});
        return encoded;
    }();
    return DerWriter::sequence(
        {identifiers.at(static_cast<std::size_t>(algorithm)), DerWriter::octetString(hash)});
}

QString Pkcs::toHex(const QByteArray& bytes) {
    const auto pair = [&](qsizetype i) { return QString::fromLatin1(bytes.mid(i, 1).toHex()); };
    QStringList items;
    // Long values are shortened to the first 20 and last 10 bytes: 34 bytes are shown whole, while
    // 35 lose the 5 in the middle.
    if (bytes.size() >= 35) {
        for (qsizetype i = 0; i < 20; ++i) items.append(pair(i));
        items.append(QStringLiteral("(...)"));
        for (qsizetype i = bytes.size() - 10; i < bytes.size(); ++i) items.append(pair(i));
    } else {
        for (qsizetype i = 0; i < bytes.size(); ++i) items.append(pair(i));
    }
    return items.join(QLatin1Char(':'));
}

Asn1Value Pkcs::decodedValue(const Asn1Object& object) {
    // Tag numbers have these meanings only in the universal class; a context-specific 12 is not a
    // UTF8String.
    if (object.tagClass() == Asn1Object::TagClass::universal) {
        switch (object.tagNumber()) {
            case asn1tag::utf8String:
            case asn1tag::teletexString:
            case asn1tag::printableString:
            case asn1tag::ia5String:
                return object.toText();
            case asn1tag::utcTime:
                return object.toTime();
            case asn1tag::octetString:
                return object.toOctets();
            default:
                break;
        }
    }
    // Other types come back undecoded, so callers must expect an Asn1Object in the result.
    return object;
}

// Decodes an object first if it can, then picks the text form by the kind of value.
QString Pkcs::asn1ToString(const Asn1Value& value) {
    Asn1Value decoded = value;
    if (const auto* object = std::get_if<Asn1Object>(&value)) {
        try {
            decoded = decodedValue(*object);
        } catch (const PkcsException&) {
            // Content that doesn't decode under its tag is still shown, in generic form, and the
            // exception goes no further.
            return object->genericText();
        }
    }
    if (const auto* text = std::get_if<QString>(&decoded)) return *text;
    if (const auto* bytes = std::get_if<QByteArray>(&decoded)) return toHex(*bytes);
    if (const auto* date = std::get_if<QDateTime>(&decoded)) return date->toString(Qt::ISODate);
    // Text, bytes and dates have returned by now, so an object is left.
    const Asn1Object& object = std::get<Asn1Object>(decoded);
    try {
        if (object.isUniversal(asn1tag::objectIdentifier)) return object.toOid().name();
        if (object.isUniversal(asn1tag::integer)) return object.toInteger().toDecimal();
        if (object.isSequence()) {
            if (object.size() == 0) return QStringLiteral("empty sequence");
            QStringList parts;
            for (const Asn1Object& element : object.elements()) parts.append(asn1ToString(element));
            return parts.join(QStringLiteral(", "));
        }
    } catch (const PkcsException&) {
    }
    // Reached by types without a form of their own, such as sets, and after a failed conversion
    // above.
    return object.genericText();
}

// An identifier found in neither table is shown in its dotted form, so the result is never empty
// for a non-empty identifier.
QString oiName(const ObjectIdentifier& oid) {
    if (oid.isEmpty()) return QStringLiteral("(unknown)");
    if (const auto it = knownNames().constFind(oid.dotted()); it != knownNames().constEnd()) return *it;
    if (const auto it = modelNames().constFind(oid.dotted()); it != modelNames().constEnd()) return *it;
    return oid.dotted();
}

QString ObjectIdentifier::name() const {
    return oiName(*this);
}

}  // namespace velmora
