// Process twin of the PDF signature lister and tester (see signatures/analysis/document_pades.h).
#pragma once

#include "signatures/analysis/document_pades.h"
#include "signatures/analysis/process/document_signature.h"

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
