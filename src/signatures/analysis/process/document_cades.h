// Process twin of the .p7m signer reader (see signatures/analysis/document_cades.h).
#pragma once

#include "signatures/analysis/document_cades.h"

namespace velmora::process {

class DocumentCades : public DocumentCadesBase {
public:
    DocumentCades() : DocumentCadesBase(QStringLiteral("DocumentCades"), false) {}
};

}  // namespace velmora::process
