// The standalone signer session.
#include "model/signer/standalone/signer_session.h"

#include "core/utils/clock.h"

namespace velmora::standalone {

// Tracks the outcome of a signing run and the last one-time code sent. A code counts as pending
// through uuid and lastSms together, so the starting time of 30 seconds ago does not make one
// pending while uuid is empty.
SignerSession::SignerSession() : lastSms(Clock::instance().now().addSecs(-30)) {}

void SignerSession::init() {
    sessionId.clear();
    success = true;
    code.clear();
    causeCode.clear();
    causeText.clear();
}

void SignerSession::setSessionId(const std::optional<QString>& id) {
    sessionId = id.value_or(QString());
    uuid.clear();
    prefix.clear();
}

void SignerSession::callback(const std::optional<QString>& failureCode) {
    success = false;
    code = failureCode.value_or(QString());
}

void SignerSession::setCause(const QString& code, const QString& text) {
    causeCode = code;
    causeText = text;
}

void SignerSession::setSmsUuid(const std::optional<QString>& smsUuid, const QString& smsPrefix) {
    // Counted before the uuid is looked at, so a refused request also makes codes typed for the
    // earlier one outdated.
    ++_otpRequest;
    if (smsUuid) {
        uuid = *smsUuid;
        prefix = smsPrefix;
        lastSms = Clock::instance().now();
    } else {
        uuid.clear();
        prefix.clear();
    }
}

int SignerSession::lastSmsMinutes() const {
    // Integer division drops the started minute: 599 seconds give 9, still pending, and 600 give
    // 10, no longer pending.
    return static_cast<int>(lastSms.secsTo(Clock::instance().now()) / 60);
}

bool SignerSession::isSmsStillValid() const {
    return !uuid.isEmpty() && lastSmsMinutes() < kSmsPendingMinutes;
}

std::optional<QDateTime> SignerSession::smsPendingUntil() const {
    if (uuid.isEmpty()) return std::nullopt;
    return lastSms.addSecs(kSmsPendingMinutes * 60);
}

QString SignerSession::trace() const {
    // "LAST" holds the validity of the code, not the time it was sent.
    return QStringLiteral("UUID:") + uuid + QStringLiteral("|PREF:") + prefix + QStringLiteral("|LAST:") +
           (isSmsStillValid() ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace velmora::standalone
