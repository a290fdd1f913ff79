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

    // The typed one-time code of the run it is held for, never logged, with the code request
    // (SignerSession::otpRequest) it answers.
    QString otp;
    quint64 otpRequest = 0;
    void setOtp(const QString& code, quint64 request) {
        otp = code;
        otpRequest = request;
    }
    // The typed code when it answers the code request `inForce`, else "": a code typed before the code
    // it answers was sent is never sent with it.
    QString otpFor(quint64 inForce) const { return otpRequest == inForce ? otp : QString(); }
    ConfirmTimestamp timestampPades = ConfirmTimestamp::empty;
    ConfirmTimestamp timestampCades = ConfirmTimestamp::empty;
    CadesTypeList cadesTypeList = CadesTypeList::matrioska;
    CAdESSignatureType cadesSignatureType = CAdESSignatureType::matrioska;
};

}  // namespace velmora::standalone
