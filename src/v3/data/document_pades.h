// Process twin of the PDF signature lister and tester (see helpers/services/signatures/document_pades.h).
#pragma once

#include "helpers/services/signatures/document_pades.h"
#include "v3/data/document_signature.h"

namespace velmora::process {

class DocumentPades : public DocumentPadesOf<SignaturePades> {
public:
    DocumentPades() : DocumentPadesOf(QStringLiteral("DocumentPades"), true) {}

    void setBytes(const QByteArray& pdf) {
        bytes = pdf;
        VLOG_FINE(_logger, QStringLiteral("SET.SIZE.ANALYZING. ") + QString::number(pdf.size()));
    }
};

}  // namespace velmora::process
