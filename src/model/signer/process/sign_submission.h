// What the signer typed in the completion dialog: password and one-time code. Memory only.
#pragma once

#include <QString>

namespace velmora::process {

struct SignSubmission {
    QString password;
    QString otp;
};

}  // namespace velmora::process
