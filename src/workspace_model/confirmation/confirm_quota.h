// What the signing confirmation panel computes before it draws: the first time-stamp choices of a run,
// the signature and time-stamp quota checks, the card height, the code field's rules per token device,
// and the call-me offer of an SMS code with its two timers.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "model/documents/standalone/confirm_timestamp.h"
#include "model/signing_service/standalone/signer_perm.h"

namespace velmora {
class ClockTimer;
}

namespace velmora::standalone {

class SignerToken;

// The fields to sign of a run: PAdES and CAdES fields, and of those the ones with their time stamp on.
struct SigningCounts {
    qint64 pades = 0;
    qint64 cades = 0;
    qint64 padesTimestamps = 0;
    qint64 cadesTimestamps = 0;
};

namespace confirm_quota {

// The time-stamp choices a run starts with. `initCadesType` tells the caller to make a CAdES type of
// none matrioska (only when there are CAdES fields and time stamps are available).
struct InitialChoices {
    ConfirmTimestamp pades = ConfirmTimestamp::none;
    ConfirmTimestamp cades = ConfirmTimestamp::none;
    bool initCadesType = false;
};

// The permission is taken by value: its checks may clear a date of the copy they are asked.
InitialChoices initialChoices(const SigningCounts& counts, SignerPerm perm);

struct QuotaCheck {
    // Signatures and time stamps left, -1 for no limit.
    qint64 signaturesLeft = -1;
    qint64 timestampsLeft = -1;
    // Time stamps the PAdES fields and the CAdES fields need by the current choices.
    qint64 padesNeed = 0;
    qint64 cadesNeed = 0;
    bool timestampsExhausted = false;
    bool signaturesExhausted = false;
    bool tspOk = true;
    bool signOk = true;

    qint64 timestampsNeeded() const { return padesNeed + cadesNeed; }
    bool tspShort() const { return !tspOk; }
    bool runnable() const { return tspOk && signOk; }
};

// Every field needs one signature; time stamps as the choices say (a choice not made yet counts the
// fields with their own switch on).
QuotaCheck checkQuotas(const SigningCounts& counts, ConfirmTimestamp pades, ConfirmTimestamp cades,
                       SignerPerm perm);

// 230 plus 70 for each kind of field present when time stamps are enabled in the settings; else 330.
int cardHeight(bool tspEnabled, const SigningCounts& counts);

// The code field: 20 characters of any text for "AUTOTEMP", 10 digits for "EXTERNALONESPAN", else 6 digits.
int codeMaxLength(const SignerToken& token);
bool codeDigitsOnly(const SignerToken& token);
// Static codes and temporary passwords are hidden while typed.
bool codeHidden(const SignerToken& token);

// How the clock icon of a count line reads: the time stamps are used up, too few for the choices, or
// available (the only case where a click toggles the choices).
enum class TimestampIcon { exhausted, shortOf, available };
TimestampIcon timestampIcon(const QuotaCheck& check);

}  // namespace confirm_quota

// The call-me button of an SMS code: offered 30 s after a build that found it withdrawn, withdrawn
// again 600 s later, and withdrawn while the last SMS is less than a minute old. At most one 30 s and
// one 600 s timer are pending, however often the panel is built.
class CallMeOffer {
public:
    // `changed` runs when a timer changed the offer (the panel then builds again).
    explicit CallMeOffer(std::function<void()> changed);
    ~CallMeOffer();

    // One build of the panel with the minutes since the last SMS.
    void onBuild(int lastSmsMinutes);
    bool shown() const { return _shown; }
    int pendingTimers() const;

private:
    std::function<void()> _changed;
    bool _shown = false;
    int _lastMinutes = 0;
    std::unique_ptr<ClockTimer> _offer;
    std::unique_ptr<ClockTimer> _withdraw;
};

}  // namespace velmora::standalone
