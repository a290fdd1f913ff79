// The choices of one standalone signing run, made in the confirmation panel and read by the run: the
// one-time code, the time-stamp choices and the CAdES envelope kind.
#pragma once

#include <QString>

#include "model/documents/standalone/cades_type_list.h"
#include "model/documents/standalone/confirm_timestamp.h"
#include "signatures/embedding/cades_field.h"

namespace velmora::standalone {

class SubmissionParams {
public:
    // matrioska and parallel also set the envelope kind; none leaves it as it is.
    void setCadesType(CadesTypeList list) {
        cadesTypeList = list;
        if (list == CadesTypeList::matrioska) cadesSignatureType = CAdESSignatureType::matrioska;
        if (list == CadesTypeList::parallel) cadesSignatureType = CAdESSignatureType::parallel;
    }
    // A list of none becomes matrioska (the envelope kind is not touched).
    void initCadesType() {
        if (cadesTypeList == CadesTypeList::none) cadesTypeList = CadesTypeList::matrioska;
    }

    // The typed one-time code: held only for the run it was typed for, never logged.
    QString otp;
    ConfirmTimestamp timestampPades = ConfirmTimestamp::empty;
    ConfirmTimestamp timestampCades = ConfirmTimestamp::empty;
    CadesTypeList cadesTypeList = CadesTypeList::matrioska;
    CAdESSignatureType cadesSignatureType = CAdESSignatureType::matrioska;
};

}  // namespace velmora::standalone
