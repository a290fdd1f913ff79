// The process signer's session state for one completion: the remote signature session and the
// outcome of its last step, and the one-time code sent by SMS or e-mail with its timing rules. The
// client-made code lives only here, in memory; it is never logged and is checked in constant time,
// for a limited number of attempts, while it is valid. It tells the code's true state: waiting for its
// send, pending (letters, countdown, a call may be asked for), or gone (expired, dropped after too many
// wrong codes, or used up by a signature), and why. It also keeps the mandatory fields of the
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

    // Why no sent code can be used (none while one is pending or before the first send).
    enum class OtpGone { none, expired, dropped, usedUp };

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
    // No sent code can be used and a new one is needed before the next signature (set at expiry, when the
    // code is dropped, and after a run that used the code up and failed before every field was signed);
    // `otpGone` says why.
    bool otpExpired = false;
    OtpGone otpGone = OtpGone::none;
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
    // Clears code, uuid, prefix, both times and the offers of a call and a new code (they were offers about
    // that code); a new code request begins (see otpRequest).
    void resetOtpSession();
    // A signature used the code up (resetOtpSession). Another signature needs another code: when the run
    // fails before it signed every field, newOtpNeeded tells so.
    void otpUsedUp();
    // After a run that failed with fields left to sign: a code it used up is gone, and a new one is asked
    // for at once (otpExpired). Nothing changes when the code is still pending or was never sent here.
    void newOtpNeeded();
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
    // A code sent by SMS or e-mail that can still be typed: sent, not yet expired, dropped or used up. Its
    // countdown, its letters and the offer to have it called are true only while it is.
    bool isOtpPending() const { return isOnline() && !otpExpired && otpSentAt && isOtpStillValid(); }
    // A call of the code may be offered: the code is pending, more than 40 s have passed since it was
    // sent, and the signer has a mobile number.
    bool isCallOffered() const { return resendOffered && mobileValid && isOtpPending(); }
    // One tick of the completion dialog; the result enables its confirm button.
    bool verifyOtpWaiting();
    // The typed code against the sent one: valid only while the code is valid, compared in constant
    // time; after kMaxOtpAttempts wrong codes the sent code is dropped: gone (otpExpired, `otpGone`
    // dropped) with its letters, countdown and offers, so the dialog asks for a new one at once.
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
