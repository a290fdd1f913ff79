// The process signer's session state for one completion: the remote signature session and the
// outcome of its last step, and the one-time code sent by SMS or e-mail with its timing rules. The
// client-made code lives only here, in memory; it is never logged and is checked in constant time,
// for a limited number of attempts, while it is valid. It also keeps the mandatory fields of the
// completion sorted by whether the signer confirmed them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmora::process {

class FieldBean;

class SignerSession {
public:
    // A sent SMS or e-mail code is valid this long.
    static constexpr int kOtpValiditySeconds = 120;
    // Wrong codes typed before the code is dropped and a new one must be sent.
    static constexpr int kMaxOtpAttempts = 5;

    // Session outcome.
    QString sessionId;
    bool success = true;
    QString errorCode;
    QString errorMessage;

    // One-time code state (the code itself is private).
    QString otpPrefix;
    QString otpUuid;
    QString otpDevice;
    bool mobileValid = false;
    std::optional<QDateTime> otpSentAt;
    std::optional<QDateTime> otpCalledAt;
    bool resendOffered = false;
    bool callOffered = false;
    bool otpExpired = false;
    int docsToSign = 0;
    // Filled by the field service after resetFieldsToComplete.
    QList<std::shared_ptr<FieldBean>> mandatoryConfirmed;
    QList<std::shared_ptr<FieldBean>> mandatoryOpen;

    void setSessionId(const std::optional<QString>& id) { sessionId = id.value_or(QString()); }
    bool isSessionOpen() const { return !sessionId.isEmpty(); }
    void resetSessionId() { sessionId.clear(); }
    // A failed session step: the message is kept only when it is not blank.
    void callback(const QString& code, const QString& message);
    // Session id "", outcome success, then resetFieldsToComplete.
    void initOpenSession();
    // Both mandatory lists become new empty lists.
    void resetFieldsToComplete();

    void setOtpType(const QString& device, bool mobile) {
        otpDevice = device;
        mobileValid = mobile;
    }
    // With a uuid: keeps the code ("" for none), the uuid, the prefix followed by " - ", the sending
    // time, and clears the call time. Without: clears code, uuid and prefix, keeps the times. Either way a
    // new code request begins (see otpRequest).
    void setOtpUuid(const std::optional<QString>& code, const std::optional<QString>& uuid,
                    const QString& prefix);
    void setCallTime();
    void otpSendStarted();
    void prepareOpenSession(int count);
    // Clears code, uuid, prefix and both times; a new code request begins (see otpRequest).
    void resetOtpSession();
    // The number of the code request in force. A code sent, a send that failed, and a code dropped
    // (expired, used up, too many wrong ones) each begin a new request, and each empties the completion
    // dialog's code field ("otpField", through the installed OtpFieldClearer): what was typed answered the
    // request before, and is never sent with a later one (SignerBean::otpToSend).
    quint64 otpRequest() const { return _otpRequest; }

    bool isOtpSms() const { return otpDevice == QLatin1String("OTPSMS"); }
    bool isOtpEmail() const { return otpDevice == QLatin1String("OTPEMAIL"); }
    bool isOnline() const { return isOtpSms() || isOtpEmail(); }

    int lastOtpSeconds() const;
    int validOtpSeconds() const;
    int otpElapsedMinutes() const { return isOnline() ? 2 : 0; }
    bool isOtpStillValid() const;
    bool isToStartOtpWaiting() const { return isOnline() && !otpExpired; }
    // One tick of the completion dialog; the result enables its confirm button.
    bool verifyOtpWaiting();
    // The typed code against the sent one: valid only while the code is valid, compared in constant
    // time; after kMaxOtpAttempts wrong codes the sent code is dropped.
    bool isOtpCodeValid(const QString& typed);
    bool hasOtpCode() const { return !_otpCode.isEmpty(); }

private:
    qint64 secondsSince(const QDateTime& time) const;
    void beginOtpRequest();

    QString _otpCode;
    int _otpAttempts = 0;
    quint64 _otpRequest = 0;
};

}  // namespace velmora::process
