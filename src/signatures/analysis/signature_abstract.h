// The records the document analyses fill for each signature they find: the signer's SignerInfo and the
// certificates of its envelope, plus what the analysis concluded. `SignatureCades` is one signer of a
// .p7m envelope at its nesting level, `SignaturePadesBase` one signed signature field of a PDF.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "signatures/cms/pkcs7_signer_info.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/x509/x509.h"

namespace velmora {

// The certificates of one envelope, shared by the records of all its signers (an envelope of many signers
// carries as many certificates; a copy for each signer would grow with the square of their number). Read
// as a list of certificates.
class EnvelopeCertificates {
public:
    EnvelopeCertificates() : _list(std::make_shared<const std::vector<X509>>()) {}
    EnvelopeCertificates(std::vector<X509> list)
        : _list(std::make_shared<const std::vector<X509>>(std::move(list))) {}

    operator const std::vector<X509>&() const { return *_list; }
    std::vector<X509>::const_iterator begin() const { return _list->begin(); }
    std::vector<X509>::const_iterator end() const { return _list->end(); }
    bool empty() const { return _list->empty(); }
    std::size_t size() const { return _list->size(); }

private:
    std::shared_ptr<const std::vector<X509>> _list;
};

class SignatureAbstract {
public:
    SignatureAbstract() = default;
    // Records are moved, not copied, when the lists that hold them grow.
    SignatureAbstract(const SignatureAbstract&) = default;
    SignatureAbstract(SignatureAbstract&&) noexcept = default;
    SignatureAbstract& operator=(const SignatureAbstract&) = default;
    SignatureAbstract& operator=(SignatureAbstract&&) noexcept = default;
    virtual ~SignatureAbstract() = default;

    // The certificates carried by the envelope that holds the signer.
    EnvelopeCertificates certificates;
    bool examined = false;
    bool integrity = false;
    // DER of the certificate whose key the integrity check verified the signature with; empty unless
    // `integrity`. Who made a signature is told by it, never by what the signature says of itself.
    QByteArray verifiedCertificate;

    bool hasSignerInfo() const { return _signerInfo.has_value(); }
    // Reading it before it is set, or setting it twice, is a logic error (std::logic_error).
    Pkcs7SignerInfo& signerInfo();
    const Pkcs7SignerInfo& signerInfo() const;
    void setSignerInfo(Pkcs7SignerInfo signerInfo);

private:
    std::optional<Pkcs7SignerInfo> _signerInfo;
};

class SignatureCades : public SignatureAbstract {
public:
    int level = -1;  // 1-based nesting level once set
};

class SignaturePadesBase : public SignatureAbstract {
public:
    SignaturePadesBase();

    QString name;
    int page = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    std::vector<qint64> byteRange;
    QDateTime signingDate;  // the moment the record is made, until the analysis reads /M
    QString signerName;
    bool isSigned = false;
    QByteArray cms;
    // The dictionary calls itself a document time-stamp (see callsItselfTimestamp): when `cms` is an RFC 3161
    // time-stamp token, it is checked as one over the byte ranges and `signingDate` becomes its time; else it
    // is checked as a signature.
    bool isTimestamp = false;
    // Where the signature dictionary sits in the file; none when it is not an object of the file.
    std::optional<PdfDictionaryLocation> dictionary;
    // What a later revision changed beyond signing and long-term validation (see PdfRevisions); none
    // while nothing did.
    std::optional<QString> laterChange;

    // name|page|left|top|right|bottom|signerName when signed, else "NO.SIGNATURE".
    QString toString() const;
};

// A real number in its shortest exact decimal form with at least one digit after the point (100.0).
QString shortestDecimal(double value);

}  // namespace velmora
