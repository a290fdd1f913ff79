// What the signer typed in the completion dialog: password and one-time code, with the code request
// (SignerSession::otpRequest) the code was typed for. Memory only.
#pragma once

#include <QString>

namespace velmora::process {

struct SignSubmission {
    QString password;
    QString otp;
    quint64 otpRequest = 0;
};

}  // namespace velmora::process
