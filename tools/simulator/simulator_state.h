// What the simulator remembers: its users (a JSON file in the state folder), the test CA, the one-time
// codes it sent, the sign-in codes it issued, the open signature sessions and the services its discovery
// announces.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "test_ca.h"

namespace velmora::sim {

using Json = nlohmann::ordered_json;

struct SimUser {
    QString userId;
    QString password;
    QString givenName;
    QString surName;
    QString email;
    QString mobileNumber;
    QString customerCode;
    QString organization;
    // "disabled" users are refused with "028".
    bool enabled = true;
    Json token;
    Json permissions;
    // The settings document (a JSON object) or null.
    Json settings;
    // Codes of the signing services that know the user; empty: all of them.
    QStringList services;

    bool knownBy(const QString& service) const { return services.isEmpty() || services.contains(service); }
    static SimUser fromJson(const Json& json);
    Json toJson() const;
};

struct SentCode {
    QString userId;
    QString label;
    QString code;
    QString uuid;
    QDateTime sentAt;
    QString via;
};

class SimulatorState {
public:
    // Loads (or makes, at first start) the users file and the test CA in `folder`.
    explicit SimulatorState(const QString& folder);

    const QString& folder() const { return _folder; }
    TestCa& ca() { return *_ca; }

    SimUser* findUser(const QString& userId);
    // The id of the first user of the users file ("" when there is none).
    QString firstUserId() const { return _users.empty() ? QString() : _users.front().userId; }
    void saveUsers() const;
    // The user with this id and password, or null.
    SimUser* authenticate(const QString& userId, const QString& password);

    // A new six-digit code for the user, announced on the console.
    const SentCode& sendCode(const QString& userId, const QString& label, const QString& via);
    // A code made elsewhere (the process platform delivers codes its client made), recorded as sent.
    const SentCode& recordCode(const QString& userId, const QString& label, const QString& code,
                               const QString& via);
    const SentCode* lastCode(const QString& userId) const;
    // The user's last code, when it matches and is younger than ten minutes.
    bool checkCode(const QString& userId, const QString& code) const;

    // Codes of the organisation sign-in: one use each.
    QString issueSignInCode(const QString& userId);
    std::optional<QString> redeemSignInCode(const QString& code);

    QString openSession(const QString& userId);
    // The user of an open session, or nothing.
    std::optional<QString> sessionUser(const QString& sessionId) const;
    bool closeSession(const QString& sessionId);

    // The services the discovery announces: (code, address) pairs; an empty address stands for the
    // simulator's own base address followed by "/svc/<code>" ("" for the default service "TARVOS").
    std::vector<std::pair<QString, QString>> services = {{QStringLiteral("TARVOS"), QString()}};

    static QString randomDigits(int count);
    static QString randomId();

private:
    QString _folder;
    std::vector<SimUser> _users;
    std::unique_ptr<TestCa> _ca;
    std::map<QString, SentCode> _codes;
    std::map<QString, QString> _signInCodes;
    std::map<QString, QString> _sessions;
};

}  // namespace velmora::sim
