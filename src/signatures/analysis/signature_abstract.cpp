// Found-signature records.
#include "signatures/analysis/signature_abstract.h"

#include <QLocale>
#include <QStringList>
#include <stdexcept>

#include "core/utils/clock.h"

namespace velmora {

// Keeps a record's signer info behind a set-once rule and writes a signed PDF field as one line of
// text. Both readers throw until setSignerInfo has run, so callers that may meet a record without
// one ask hasSignerInfo first.
Pkcs7SignerInfo& SignatureAbstract::signerInfo() {
    if (!_signerInfo) throw std::logic_error("signerInfo read before it was set");
    return *_signerInfo;
}

const Pkcs7SignerInfo& SignatureAbstract::signerInfo() const {
    if (!_signerInfo) throw std::logic_error("signerInfo read before it was set");
    return *_signerInfo;
}

void SignatureAbstract::setSignerInfo(Pkcs7SignerInfo signerInfo) {
    // Checked before the move, so a refused second call leaves the first signer info in place.
    if (_signerInfo) throw std::logic_error("signerInfo set twice");
    _signerInfo = std::move(signerInfo);
}

SignaturePadesBase::SignaturePadesBase() : signingDate(Clock::instance().now()) {}

QString shortestDecimal(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers come out without a point: 100 gives "100" and becomes "100.0", while 12.5,
    // 1e+20, inf and nan stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString SignaturePadesBase::toString() const {
    if (!isSigned) return QStringLiteral("NO.SIGNATURE");
    return QStringList{name,
                       QString::number(page),
                       shortestDecimal(left),
                       shortestDecimal(top),
                       shortestDecimal(right),
                       shortestDecimal(bottom),
                       signerName}
        .join(QLatin1Char('|'));
}

}  // namespace velmora
