// Session and signing request bodies.
#include "clients/process_platform/calvix_session_requests.h"

#include "clients/process_platform/calvix_common.h"

namespace velmora {

// Builds the close and signing bodies from the credentials their constructors took from the bean.
// Closing sets its fields itself, because writeTo would add a one-time code whenever no token is
// set.
calvix::Json CalvixCloseSessionRequest::toJson() const {
    calvix::Json j = calvix::Json::object();
    j["userid"] = credentials.userid.toStdString();
    if (!credentials.signatureToken.isEmpty())
        j["signatureToken"] = credentials.signatureToken.toStdString();
    else
        j["password"] = credentials.password.toStdString();
    j["sessionId"] = sessionId.toStdString();
    j["signatureProvider"] = credentials.signatureProvider.toStdString();
    calvix::appendCommonFields(j);
    return j;
}

calvix::Json CalvixSignCADESRequest::toJson() const {
    calvix::Json j = calvix::Json::object();
    // This already sets the common fields, so the signing fields follow them here, while the close
    // body sets them last.
    credentials.writeTo(j, "otp");
    j["hashAlgorithm"] = digestType.toStdString();
    j["timestamp"] = timestamp;
    j["ltv"] = ltv;
    j["detached"] = detached;
    j["pades"] = pades;
    j["content"] = content.toStdString();
    return j;
}

}  // namespace velmora
