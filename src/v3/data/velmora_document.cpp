// The process document record.
#include "v3/data/velmora_document.h"

#include <QUuid>

#include "helpers/utils/clock.h"
#include "helpers/utils/utils.h"

namespace velmora::process {

VelmoraDocument::VelmoraDocument() : key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void VelmoraDocument::setFilePath(const QString& newPath) {
    path = newPath;
    const int cut = std::max(newPath.lastIndexOf(QLatin1Char('/')), newPath.lastIndexOf(QLatin1Char('\\')));
    fileName = newPath.mid(cut + 1);
    viewName = Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
               QStringLiteral("000Z-") + fileName;
    setTypeByName();
}

void VelmoraDocument::setTypeByName() {
    const QString shown = (signedName.isEmpty() ? fileName : signedName).toLower();
    if (shown.endsWith(QLatin1String(".pdf"))) {
        isPdf = true, isP7m = false, isXml = false;
    } else if (shown.endsWith(QLatin1String(".p7m"))) {
        isPdf = false, isP7m = true, isXml = false;
    } else if (shown.endsWith(QLatin1String(".xml"))) {
        isPdf = false, isP7m = false, isXml = true;
    } else {
        isPdf = false, isP7m = false;
    }
}

QString VelmoraDocument::fileExt() const {
    const QString extension = Utils::getExtension(signedName.isEmpty() ? fileName : signedName).toLower();
    return extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
}

QString VelmoraDocument::getSignedPdfName() const {
    const QString e = fileExt();
    if (e.size() > fileName.size()) return fileName;
    return fileName.left(fileName.size() - e.size()) + QStringLiteral("-signed") + e;
}

void VelmoraDocument::setPkcs7(const Pkcs7& envelope) {
    pkcs7 = envelope;
    if (!fileName.toLower().endsWith(QLatin1String(".pdf.p7m"))) return;
    try {
        viewBytes = envelope.encapsulatedContent();
    } catch (const std::exception&) {
        // A damaged content leaves the bytes to show as they were.
    }
}

}  // namespace velmora::process
