// Places a confirmed PAdES field as the signer would, for the completion tests and benchmark: at (72, top)
// 200 x 60 points on the first page of the stack's document at `index`, laid out last at `zoom`.
#pragma once

#include "model/signer/process/signer_bean.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"

namespace velmora::test {

inline void placeProcessField(int index, double zoom, double top = 600) {
    using namespace velmora::process;
    const auto& document = StackService::instance().documents.at(index);
    FieldService& fields = FieldService::instance();
    const PdfPageBean page = PdfPageBean::real(index, document->fileName, 1);
    fields.addPdfPageBean(page);
    auto field =
        FieldBean::adding(document->key, static_cast<int>(fields.fieldsToSign.size()) + 1, page.key());
    PdfFieldAppearance appearance = PdfFieldAppearance::adding(1, 0, 0);
    appearance.added(1, PageRotation::none, 842, 595, zoom, 72, top, 272, top + 60);
    field->setFieldAppearance(appearance);
    field->state = FieldState::added;
    field->fieldSettings = SignerBean::instance().fieldInstance(SignType::pades);
    fields.fieldsToSign << field;
}

}  // namespace velmora::test
