// The request bodies of the platform's signature session, one-time-code and signing operations.
#pragma once

#include <QString>

#include "clients/process_platform/calvix_credentials.h"
#include "model/process_platform/calvix_json.h"

namespace velmora {

// Opening the signature session; the one-time-code key is "signaturePassword".
struct CalvixOpenSessionRequest {
    explicit CalvixOpenSessionRequest(const process::SignerBean& bean)
        : credentials(calvix::Credentials::fromBean(bean)) {}
    calvix::Credentials credentials;

    calvix::Json toJson() const {
        calvix::Json j = calvix::Json::object();
        credentials.writeTo(j, "signaturePassword");
        return j;
    }
    QString toString() const { return credentials.describe(); }
};

// Closing the session: "userid", "signatureToken" or "password", "sessionId", "signatureProvider" and
// the common fields; no one-time code.
struct CalvixCloseSessionRequest {
    CalvixCloseSessionRequest(const process::SignerBean& bean, QString id)
        : credentials(calvix::Credentials::fromBean(bean)), sessionId(std::move(id)) {}
    calvix::Credentials credentials;
    QString sessionId;

    calvix::Json toJson() const;
};

// The remote CAdES signature of a digest; the one-time-code key is "otp".
struct CalvixSignCADESRequest {
    explicit CalvixSignCADESRequest(const process::SignerBean& bean)
        : credentials(calvix::Credentials::fromBean(bean)) {}
    calvix::Credentials credentials;
    // Base64 of the digest to sign.
    QString content;
    QString digestType;
    bool timestamp = false;
    bool ltv = false;
    bool detached = false;
    bool pades = false;

    calvix::Json toJson() const;
    QString toString() const { return credentials.describe(); }
};

struct CalvixSendOTPRequest {
    QString signerId;
    QString sender;
    QString label;
    QString repeat;

    calvix::Json toJson() const {
        calvix::Json j = calvix::Json::object();
        j["signerId"] = signerId.toStdString();
        j["sender"] = sender.toStdString();
        j["label"] = label.toStdString();
        j["repeat"] = repeat.toStdString();
        return j;
    }
};

// Used for SMS and e-mail.
struct CalvixSendSMSRequest {
    QString sender;
    QString recipient;
    QString message;
    QString label;
    QString repeat;

    calvix::Json toJson() const {
        calvix::Json j = calvix::Json::object();
        j["sender"] = sender.toStdString();
        j["recipient"] = recipient.toStdString();
        j["message"] = message.toStdString();
        j["label"] = label.toStdString();
        j["repeat"] = repeat.toStdString();
        return j;
    }
};

struct CalvixCallMeOTPRequest {
    QString signerId;
    QString uuid;

    calvix::Json toJson() const {
        calvix::Json j = calvix::Json::object();
        j["signerId"] = signerId.toStdString();
        j["uuid"] = uuid.toStdString();
        return j;
    }
};

}  // namespace velmora
