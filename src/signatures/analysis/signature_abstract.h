// The records the document analyses fill for each signature they find: the signer's SignerInfo and the
// certificates of its envelope, plus what the analysis concluded. `SignatureCades` is one signer of a
// .p7m envelope at its nesting level, `SignaturePadesBase` one signed signature field of a PDF.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "signatures/cms/pkcs7_signer_info.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/x509/x509.h"

namespace velmora {

class SignatureAbstract {
public:
    virtual ~SignatureAbstract() = default;

    // The certificates carried by the envelope that holds the signer.
    std::vector<X509> certificates;
    bool examined = false;
    bool integrity = false;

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
    // A document time-stamp (/Type /DocTimeStamp): `cms` is an RFC 3161 time-stamp token over the byte
    // ranges, and `signingDate` becomes its time once the token is read.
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
