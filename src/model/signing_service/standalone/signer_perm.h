// The signer's permissions from the account answer: how many signatures and time stamps were made, how
// many are allowed, until when, and whether time stamps are switched off.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::standalone {

class SignerPerm {
public:
    QString timestamp;
    QString signNotAfter;
    QString tsaNotAfter;
    QString signNumber;
    QString signMax;
    QString tsaNumber;
    QString tsaMax = QStringLiteral("100");

    // Each key a text; absent or null keeps the default; another JSON type fails the parse.
    static SignerPerm fromJson(const nlohmann::ordered_json& json);

    // Signatures still allowed; -1 for no limit.
    qint64 usableSignature() const;
    bool availableSignature();
    // A negative maximum clears signNotAfter and answers false.
    bool exaustedSignature();
    qint64 usableTimestamp() const;
    bool disabledTimestamp() const { return timestamp == QLatin1String("disabled"); }
    // At least `count` time stamps may still be made.
    bool availableTimestmap(qint64 count);
    bool exaustedTimestamp();
};

}  // namespace velmora::standalone
