// The standalone interface's signer: credentials and one-time code of the current signing, the
// organisation sign-in data, account, last-login data, tutorial flags, settings and session.
// The password and the one-time code live only in memory and never reach a log line.
#pragma once

#include <QString>

#include "auth/model/signer_oauth.h"
#include "auth/model/signer_session.h"
#include "auth/model/signer_settings.h"

namespace velmora::standalone {

class Signer {
public:
    static Signer& instance();

    // Test seam: back to the values after construction.
    static void resetForTests();

    QString userid;
    QString password;
    QString otp;
    SignerOauth oauth;
    QString organization;
    QString surname;
    QString givenName;
    QString email;
    SignerSettings& settings() const { return SignerSettings::instance(); }
    // "yyyy-MM-dd HH:mm:ss" of the last login, as stored.
    QString lastLogin;
    QString lastCode;
    // "1": the guided tours do not start by themselves; "0": they do.
    QString hideTutorial = QStringLiteral("1");
    bool autoTutorial = false;
    SignerSession session;
};

}  // namespace velmora::standalone
