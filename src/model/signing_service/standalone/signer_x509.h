// The readable summary of one certificate of the signer's account: the certificate, its DER bytes, the
// issuer's common name and the validity dates.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "signatures/x509/x509.h"

namespace velmora::standalone {

class SignerX509 {
public:
    // Reads the issuer's common name (the last 2.5.4.3 value of the issuer name, "" when none) and the
    // validity dates; a date that cannot be decoded fails.
    explicit SignerX509(X509 certificate);

    X509 x509;
    QString issuer;
    QByteArray der;
    QDateTime notAfter;
    QDateTime notBefore;
};

}  // namespace velmora::standalone
