// The process signer's session and one-time-code state.
#include "model/signer/process/signer_session.h"

#include <openssl/crypto.h>

#include "core/utils/clock.h"
#include "model/signer/process/otp_field_clearer.h"

namespace velmora::process {

// Keeps the signer's session result and the life of the one-time code: sending, expiry, wrong
// attempts and the offers to resend or call. Each new or dropped code raises a request number,
// which is how text typed for an older code is told apart. The otpExpired flag and the otpGone
// reason outlive the clearing of the code, so that the interface can still tell why it went.
void SignerSession::callback(const QString& code, const QString& message) {
    success = false;
    errorCode = code;
    // A blank message keeps the previous text, while the code above is always replaced.
    if (!message.trimmed().isEmpty()) errorMessage = message;
}

void SignerSession::initOpenSession() {
    sessionId.clear();
    success = true;
    errorCode.clear();
    resetFieldsToComplete();
}

void SignerSession::resetFieldsToComplete() {
    mandatoryConfirmed = {};
    mandatoryOpen = {};
}

void SignerSession::setOtpUuid(const std::optional<QString>& code, const std::optional<QString>& uuid,
                               const QString& prefix) {
    _otpAttempts = 0;
    // The number rises even when no uuid came, so text typed before this call no longer counts.
    beginOtpRequest();
    if (!uuid) {
        _otpCode.clear();
        otpUuid.clear();
        otpPrefix.clear();
        return;
    }
    _otpCode = code.value_or(QString());
    otpGone = OtpGone::none;
    otpUuid = *uuid;
    otpPrefix = prefix + QStringLiteral(" - ");
    otpSentAt = Clock::instance().now();
    otpCalledAt.reset();
}

void SignerSession::setCallTime() {
    otpCalledAt = Clock::instance().now();
}

void SignerSession::otpSendStarted() {
    otpExpired = false;
    otpGone = OtpGone::none;
    resendOffered = false;
    callOffered = false;
}

void SignerSession::prepareOpenSession(int count) {
    otpExpired = false;
    otpGone = OtpGone::none;
    docsToSign = count;
}

void SignerSession::resetOtpSession() {
    // otpExpired and otpGone are left alone here; callers set them to say why the code was
    // dropped.
    otpPrefix.clear();
    otpUuid.clear();
    _otpCode.clear();
    _otpAttempts = 0;
    otpSentAt.reset();
    otpCalledAt.reset();
    resendOffered = false;
    callOffered = false;
    beginOtpRequest();
}

void SignerSession::otpUsedUp() {
    resetOtpSession();
    if (isOnline()) otpGone = OtpGone::usedUp;
}

void SignerSession::newOtpNeeded() {
    // Using up a code does not itself mark it expired; that happens only here, once another code
    // is needed.
    if (otpGone == OtpGone::usedUp && isOnline()) otpExpired = true;
}

void SignerSession::beginOtpRequest() {
    // The number rises before the field is emptied, so if the clearing reports an empty text to
    // typeOtp, that text is bound to the new request.
    ++_otpRequest;
    if (OtpFieldClearer* clearer = OtpFieldClearer::installed())
        clearer->clearField(QStringLiteral("otpField"));
}

qint64 SignerSession::secondsSince(const QDateTime& time) const {
    return time.msecsTo(Clock::instance().now()) / 1000;
}

int SignerSession::lastOtpSeconds() const {
    // With no send time the code counts as fully aged, which makes isOtpStillValid false.
    // validOtpSeconds answers the opposite, the full time, so that waiting for a code not yet sent
    // does not expire it.
    if (!otpSentAt) return kOtpValiditySeconds;
    return static_cast<int>(secondsSince(*otpSentAt));
}

int SignerSession::validOtpSeconds() const {
    if (!isOnline()) return 0;
    if (!otpSentAt) return kOtpValiditySeconds;
    return kOtpValiditySeconds - static_cast<int>(secondsSince(*otpSentAt));
}

bool SignerSession::isOtpStillValid() const {
    if (!isOnline()) return true;
    return !otpUuid.isEmpty() && lastOtpSeconds() < kOtpValiditySeconds;
}

bool SignerSession::verifyOtpWaiting() {
    if (!isOnline()) return true;
    // Seconds are whole, so the offers begin at 41. With a code sent 45 seconds ago and a call
    // made 5 seconds ago, resending is offered but another call is not until 11 seconds have
    // passed since the last.
    if (otpSentAt && secondsSince(*otpSentAt) > 40) {
        resendOffered = true;
        callOffered = true;
        if (otpCalledAt) callOffered = secondsSince(*otpCalledAt) > 10;
    }
    if (validOtpSeconds() >= 1) return true;
    otpExpired = true;
    otpGone = OtpGone::expired;
    resetOtpSession();
    return false;
}

bool SignerSession::isOtpCodeValid(const QString& typed) {
    // With no stored code, or one past its time, the answer is false and no attempt is counted.
    if (_otpCode.isEmpty() || !isOtpStillValid()) return false;
    const QByteArray expected = _otpCode.toUtf8();
    const QByteArray given = typed.toUtf8();
    // The lengths must match first, because CRYPTO_memcmp reads the same number of bytes from
    // both; its running time does not depend on where they differ.
    const bool same = expected.size() == given.size() &&
                      CRYPTO_memcmp(expected.constData(), given.constData(), expected.size()) == 0;
    if (same) return true;
    // A correct code does not reset the count; only a new or dropped code does.
    if (++_otpAttempts >= kMaxOtpAttempts) {
        // Too many wrong codes: the code is dropped with all that told of it, and a new one has to be sent.
        resetOtpSession();
        otpExpired = true;
        otpGone = OtpGone::dropped;
    }
    return false;
}

}  // namespace velmora::process
