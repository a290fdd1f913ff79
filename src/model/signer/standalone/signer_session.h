// The standalone remote signature session and the state of the last one-time code sent.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora::standalone {

class SignerSession {
public:
    // A code sent is pending this many whole minutes: no other is sent meanwhile.
    static constexpr int kSmsPendingMinutes = 10;

    SignerSession();

    // Start of a signing run: no session, no failure; the one-time-code state stays.
    void init();
    // Stores the id ("" for none) and forgets the last code, so the next confirmation sends a new one.
    void setSessionId(const std::optional<QString>& id);
    void resetSessionId() { sessionId.clear(); }
    // Records a failure of a login or signing step.
    void callback(const std::optional<QString>& failureCode);
    // Records what lay behind a failure that carries a general code ("C.CADES.SIGN"): the code and the
    // text of the failure that caused it, so the person is told the cause and not only the general code.
    void setCause(const QString& code, const QString& text);
    // After a request to send a code: with a uuid, remembers uuid, prefix and the time of sending. Either
    // way a new code request begins (see otpRequest).
    void setSmsUuid(const std::optional<QString>& smsUuid, const QString& smsPrefix);
    // The number of the code request in force: each request to send a code (sent or refused) begins a
    // new one. A code typed for an earlier request is never sent (SubmissionParams::otpFor).
    quint64 otpRequest() const { return _otpRequest; }
    // When the code last sent stops being pending, or none while no code is pending.
    std::optional<QDateTime> smsPendingUntil() const;
    int lastSmsMinutes() const;
    bool isSmsStillValid() const;
    QString trace() const;

    QString sessionId;
    QDateTime lastSms;
    bool success = true;
    QString code;
    // The cause of the last failure when its own code is a general one; empty when there is none.
    QString causeCode;
    QString causeText;
    QString prefix;
    QString uuid;

private:
    quint64 _otpRequest = 0;
};

}  // namespace velmora::standalone
