/*
 * Builds the PDF writer's request from one field and the values its caller supplies, passing place
 * and size through unchanged and stopping only when the field's image bytes gave no picture.
 */
#include "signatures/embedding/pades_field.h"

#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_signature_writer.h"

namespace velmora {

PdfSignatureRequest pdfSignatureRequest(const PAdESField& field, const QImage& image,
                                        const QString& signedName, const QDateTime& signingTime,
                                        int reservedSize) {
    // A null image alone is no error: a field without image bytes has one and goes on without a
    // picture.
    if (!field.image.isEmpty() && image.isNull())
        throw SignatureException(QString::fromLatin1(PdfSignatureWriter::kRefusedCode),
                                 QStringLiteral("The appearance image cannot be read"));
    PdfSignatureRequest request;
    // Page 1 of the field becomes index 0.
    request.pageIndex = field.page - 1;
    // The enumerators' values are the degrees themselves, so rotate90 gives 90.
    request.rotation = static_cast<int>(field.rotation);
    request.fieldName = field.name;
    request.image = image;
    request.x = field.x;
    request.y = field.y;
    request.w = field.w;
    request.h = field.h;
    request.signedName = signedName;
    request.reason = field.reason;
    request.signingTime = signingTime;
    request.reservedSize = reservedSize;
    return request;
}

}  // namespace velmora
