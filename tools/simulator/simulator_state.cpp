// The simulator's state folder: users, CA, codes and sessions.
#include "simulator_state.h"

#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cstdio>
#include <stdexcept>

namespace velmora::sim {

namespace {

// Keeps the simulator's users in a folder and their codes and sessions in memory. The constructor
// prepares the folder, writes default users on a first start, loads them and asks the test CA for
// a signer per user. One-time codes, sign-in codes and sessions live in maps that refer to users
// by id; they are not written to the folder, so a restart forgets them. A change to a user reaches
// users.json when saveUsers is called.
QString text(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The users a first start writes into the state folder: test data of the simulator only.
Json defaultUsers() {
    // The counters and limits under permissions are texts, not numbers. fromJson keeps that object
    // as raw JSON, so the texts go back to the file unchanged.
    return Json::parse(R"({"users": [
      {"userId": "mario.rossi", "password": "Rossi.Test.2026", "givenName": "Mario", "surName": "Rossi",
       "email": "mario.rossi@example.test", "mobileNumber": "+393331234567", "customerCode": "SIM001",
       "organization": "Velmora Simulator",
       "token": {"presence": "true", "type": "online", "label": "SMS", "id": "+393331234567", "device": "AUTO",
                 "description": "One-time code by SMS"},
       "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                       "signNumber": "0", "signMax": "-1", "tsaNumber": "0", "tsaMax": "100"},
       "settings": null},
      {"userId": "anna.bianchi", "password": "Bianchi.Test.2026", "givenName": "Anna", "surName": "Bianchi",
       "email": "anna.bianchi@example.test", "mobileNumber": "+393339876543", "customerCode": "SIM001",
       "organization": "Velmora Simulator",
       "token": {"presence": "true", "type": "online", "label": "E-mail", "id": "anna.bianchi@example.test",
                 "device": "AUTO", "description": "One-time code by e-mail"},
       "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                       "signNumber": "3", "signMax": "100", "tsaNumber": "0", "tsaMax": "100"},
       "settings": null}
    ]})");
}

}  // namespace

SimUser SimUser::fromJson(const Json& json) {
    SimUser user;
    user.userId = text(json, "userId");
    user.password = text(json, "password");
    user.givenName = text(json, "givenName");
    user.surName = text(json, "surName");
    user.email = text(json, "email");
    user.mobileNumber = text(json, "mobileNumber");
    user.customerCode = text(json, "customerCode");
    user.organization = text(json, "organization");
    // Missing means enabled. A member of another type makes value throw, which ends the load in
    // the constructor.
    user.enabled = json.value("enabled", true);
    user.token = json.value("token", Json());
    user.permissions = json.value("permissions", Json());
    user.settings = json.value("settings", Json());
    if (json.contains("services") && json["services"].is_array())
        for (const auto& code : json["services"])
            user.services << QString::fromStdString(code.get<std::string>());
    return user;
}

Json SimUser::toJson() const {
    Json json = Json::object();
    json["userId"] = userId.toStdString();
    json["password"] = password.toStdString();
    json["givenName"] = givenName.toStdString();
    json["surName"] = surName.toStdString();
    json["email"] = email.toStdString();
    json["mobileNumber"] = mobileNumber.toStdString();
    json["customerCode"] = customerCode.toStdString();
    json["organization"] = organization.toStdString();
    json["enabled"] = enabled;
    json["token"] = token;
    json["permissions"] = permissions;
    json["settings"] = settings;
    if (!services.isEmpty()) {
        json["services"] = Json::array();
        for (const auto& code : services) json["services"].push_back(code.toStdString());
    }
    return json;
}

SimulatorState::SimulatorState(const QString& folder) : _folder(folder) {
    QDir().mkpath(_folder);
    const QString usersPath = _folder + QStringLiteral("/users.json");
    // An existing file is left as it is, so edited users survive a restart; delete it to get the
    // defaults back.
    if (!QFile::exists(usersPath)) {
        QFile file(usersPath);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + usersPath.toStdString());
        file.write(QByteArray::fromStdString(defaultUsers().dump(2)));
    }
    // The QFile that wrote the defaults is gone with its block, which closed and flushed it, so
    // this second open reads the complete text.
    QFile file(usersPath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + usersPath.toStdString());
    const QByteArray bytes = file.readAll();
    // Broken JSON or a missing users list throws, here or in at below, so the simulator stops at
    // start.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd());
    for (const auto& user : json.at("users")) _users.push_back(SimUser::fromJson(user));
    _ca = std::make_unique<TestCa>(_folder + QStringLiteral("/ca"));
    // Done at every start and not just the first, so users added to the file by hand are covered.
    for (const auto& user : _users)
        _ca->ensureSigner({user.userId, user.givenName, user.surName, user.email});
}

// Gives a pointer to the stored user, not a copy, so a change made through it is what saveUsers
// writes. Ids are compared exactly, and the first match wins if the file repeats one.
SimUser* SimulatorState::findUser(const QString& userId) {
    for (auto& user : _users)
        if (user.userId == userId) return &user;
    return nullptr;
}

SimUser* SimulatorState::authenticate(const QString& userId, const QString& password) {
    SimUser* user = findUser(userId);
    // The isEmpty test matters because text gives an empty password for a user whose file entry
    // has none; without it an empty password would match.
    return user && !password.isEmpty() && user->password == password ? user : nullptr;
}

void SimulatorState::saveUsers() const {
    Json json = {{"users", Json::array()}};
    for (const auto& user : _users) json["users"].push_back(user.toJson());
    QFile file(_folder + QStringLiteral("/users.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(json.dump(2)));
}

// Takes random bytes sixteen at a time and keeps one digit per usable byte until count is reached.
// Byte 137 gives 7; byte 253 is skipped, since 250 to 255 would make 0 to 5 come up more often.
QString SimulatorState::randomDigits(int count) {
    QString digits;
    while (digits.size() < count) {
        unsigned char bytes[16];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes");
        for (unsigned char b : bytes) {
            if (b >= 250) continue;  // 250 = 25 * 10 keeps every digit equally likely
            digits.append(QChar('0' + b % 10));
            if (digits.size() == count) break;
        }
    }
    return digits;
}

QString SimulatorState::randomId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const SentCode& SimulatorState::sendCode(const QString& userId, const QString& label, const QString& via) {
    SentCode sent{userId, label, randomDigits(6), randomId(), QDateTime::currentDateTimeUtc(), via};
    // One slot per user: a new code replaces the former one, which checkCode then refuses.
    auto& slot = _codes[userId] = sent;
    // The dash stands in for an empty label so that the code keeps its place in the line. The
    // flush lets a program reading the output through a pipe see the code at once.
    const QString line = QStringLiteral("OTP %1 %2 %3 %4\n")
                             .arg(via, userId, label.isEmpty() ? QStringLiteral("-") : label, sent.code);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return slot;
}

const SentCode* SimulatorState::lastCode(const QString& userId) const {
    const auto it = _codes.find(userId);
    return it == _codes.end() ? nullptr : &it->second;
}

// A check does not use the code up, so it can be repeated until the code is 600 seconds old: 599
// seconds pass, 600 do not.
bool SimulatorState::checkCode(const QString& userId, const QString& code) const {
    const SentCode* sent = lastCode(userId);
    return sent && !code.isEmpty() && sent->code == code &&
           sent->sentAt.secsTo(QDateTime::currentDateTimeUtc()) < 600;
}

QString SimulatorState::issueSignInCode(const QString& userId) {
    const QString code = randomId();
    _signInCodes[code] = userId;
    return code;
}

std::optional<QString> SimulatorState::redeemSignInCode(const QString& code) {
    const auto it = _signInCodes.find(code);
    if (it == _signInCodes.end()) return std::nullopt;
    // Copied first, because erase destroys the entry. Erasing makes the code good for one
    // redemption; a second try gets nullopt.
    const QString userId = it->second;
    _signInCodes.erase(it);
    return userId;
}

QString SimulatorState::openSession(const QString& userId) {
    const QString id = randomId();
    // Keyed by session and not by user, so one user can hold several sessions at a time.
    _sessions[id] = userId;
    return id;
}

std::optional<QString> SimulatorState::sessionUser(const QString& sessionId) const {
    const auto it = _sessions.find(sessionId);
    if (it == _sessions.end()) return std::nullopt;
    return it->second;
}

bool SimulatorState::closeSession(const QString& sessionId) {
    return _sessions.erase(sessionId) > 0;
}

}  // namespace velmora::sim
