// The signing confirmation panel's arithmetic, apart from its widgets.
#include "workspace_model/confirmation/confirm_quota.h"

#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signing_service/standalone/signer_token.h"

namespace velmora::standalone {

namespace {

const Logger& logger() {
    static const Logger instance(QStringLiteral("OmniAuthenticat"));
    return instance;
}

constexpr qint64 kCallMeOfferMs = 30'000;
constexpr qint64 kCallMeWithdrawMs = 600'000;

// Time stamps one kind of field needs by its choice.
qint64 timestampsNeeded(ConfirmTimestamp choice, qint64 all, qint64 ownSwitch) {
    switch (choice) {
        case ConfirmTimestamp::none:
            return 0;
        case ConfirmTimestamp::all:
            return all;
        case ConfirmTimestamp::choose:
        case ConfirmTimestamp::empty:
            return ownSwitch;
    }
    return ownSwitch;
}

}  // namespace

namespace confirm_quota {

InitialChoices initialChoices(const SigningCounts& counts, SignerPerm perm) {
    InitialChoices choices;
    const bool available = perm.availableTimestmap(0);
    if (counts.pades >= 1 && available && counts.padesTimestamps > 0)
        choices.pades =
            counts.padesTimestamps == counts.pades ? ConfirmTimestamp::all : ConfirmTimestamp::choose;
    if (counts.cades >= 1 && available) {
        const qint64 own = counts.cadesTimestamps;
        if (own > 0) choices.cades = own == counts.cades ? ConfirmTimestamp::all : ConfirmTimestamp::choose;
        choices.initCadesType = true;
    }
    return choices;
}

QuotaCheck checkQuotas(const SigningCounts& counts, ConfirmTimestamp pades, ConfirmTimestamp cades,
                       SignerPerm perm) {
    QuotaCheck check;
    check.signaturesLeft = perm.usableSignature();
    check.timestampsLeft = perm.usableTimestamp();
    check.padesNeed = timestampsNeeded(pades, counts.pades, counts.padesTimestamps);
    check.cadesNeed = timestampsNeeded(cades, counts.cades, counts.cadesTimestamps);
    check.timestampsExhausted = perm.exaustedTimestamp();
    check.signaturesExhausted = perm.exaustedSignature();
    const qint64 c = check.timestampsNeeded();
    check.tspOk = check.timestampsLeft == -1 || check.timestampsLeft - c >= 0;
    if (check.tspOk && c > 0 && check.timestampsExhausted) check.tspOk = false;
    check.signOk = (check.signaturesLeft == -1 || check.signaturesLeft - counts.pades - counts.cades >= 0) &&
                   !check.signaturesExhausted;
    return check;
}

int cardHeight(bool tspEnabled, const SigningCounts& counts) {
    if (!tspEnabled) return 330;
    return 230 + (counts.pades > 0 ? 70 : 0) + (counts.cades > 0 ? 70 : 0);
}

int codeMaxLength(const SignerToken& token) {
    if (token.isAlphanumeric()) return 20;
    if (token.isOpenspan()) return 10;
    return 6;
}

bool codeDigitsOnly(const SignerToken& token) {
    return !token.isAlphanumeric();
}

bool codeHidden(const SignerToken& token) {
    return token.isStatic() || token.isAlphanumeric();
}

TimestampIcon timestampIcon(const QuotaCheck& check) {
    if (check.timestampsExhausted) return TimestampIcon::exhausted;
    if (check.tspShort()) return TimestampIcon::shortOf;
    return TimestampIcon::available;
}

}  // namespace confirm_quota

CallMeOffer::CallMeOffer(std::function<void()> changed)
    : _changed(std::move(changed)),
      _offer(Clock::instance().createTimer()),
      _withdraw(Clock::instance().createTimer()) {
    _offer->onTimeout = [this] {
        logger().fine(QStringLiteral("OTP.SMS.2 ") + (_shown ? "true" : "false") + " | " +
                      QString::number(_lastMinutes));
        _shown = true;
        _withdraw->start(kCallMeWithdrawMs, false);
        if (_changed) _changed();
    };
    _withdraw->onTimeout = [this] {
        _shown = false;
        if (_changed) _changed();
    };
}

CallMeOffer::~CallMeOffer() = default;

void CallMeOffer::onBuild(int lastSmsMinutes) {
    _lastMinutes = lastSmsMinutes;
    if (lastSmsMinutes == 0) _shown = false;
    logger().fine(QStringLiteral("OTP.SMS.1 ") + (_shown ? "true" : "false") + " | " +
                  QString::number(lastSmsMinutes) + " | 30");
    if (!_shown && !_offer->isActive()) _offer->start(kCallMeOfferMs, false);
}

int CallMeOffer::pendingTimers() const {
    return (_offer->isActive() ? 1 : 0) + (_withdraw->isActive() ? 1 : 0);
}

}  // namespace velmora::standalone
