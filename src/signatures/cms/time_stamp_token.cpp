// RFC 3161 time-stamp token reader.
#include "signatures/cms/time_stamp_token.h"

#include "signatures/cms/pkcs7.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// The content type RFC 3161 gives a token's encapsulated content; an envelope over anything else
// is refused before its bytes are parsed.
const char* const kTstInfo = "1.2.840.113549.1.9.16.1.4";

// The TSTInfo the envelope encapsulates.
QByteArray tstInfoOf(const Pkcs7& envelope) {
    if (envelope.eContentType() != kTstInfo)
        throw PkcsException(PkcsException::Kind::unsupported, QStringLiteral("Not a time-stamp token (") +
                                                                  envelope.eContentType().dotted() + ")");
    // CMS lets an envelope leave its content out, as detached signatures do, so a matching type
    // does not yet mean there are bytes to parse.
    const std::optional<QByteArray> content = envelope.encapsulatedContent();
    if (!content)
        throw PkcsException(PkcsException::Kind::asn1, QStringLiteral("Time-stamp token without TSTInfo"));
    return *content;
}

}  // namespace

// TSTInfo ::= SEQUENCE { version, policy, messageImprint SEQUENCE { hashAlgorithm, hashedMessage },
// serialNumber, genTime, ... }
TimeStampToken::TimeStampToken(const Pkcs7& envelope)
    : _info(tstInfoOf(envelope)), _tstInfo(Asn1Object::parse(_info, asn1tag::sequence)) {
    // Both results are dropped: the reads only check, at construction, the types of the members
    // that imprint() and time() later take by position without naming a tag.
    _tstInfo.at(2, asn1tag::sequence).at(1, asn1tag::octetString);
    _tstInfo.at(4, asn1tag::generalizedTime);
}

HashAlgorithm TimeStampToken::imprintAlgorithm() const {
    // The algorithm identifier is itself a sequence, the OID first and optional parameters after
    // it; only the OID is read.
    return Pkcs::commonDigestAlgorithm(_tstInfo.at(2).at(0, asn1tag::sequence).at(0).toOid());
}

QByteArray TimeStampToken::imprint() const {
    return _tstInfo.at(2).at(1).toOctets();
}

QDateTime TimeStampToken::time() const {
    return _tstInfo.at(4).toTime();
}

}  // namespace velmora
