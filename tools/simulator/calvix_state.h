// What the simulated process platform keeps: brand configurations per tenant and brand, launch codes,
// platform accounts (signers and seals), cases with their documents, issued access, refresh and
// signature tokens. Made at first start in "<state>/platform" and read from there afterwards, so a test
// or a person can edit the cases and accounts.
//
// Layout of the folder:
//   platform.json                  {"brands": [...], "launchCodes": [...], "accounts": [...]}
//   cases/<caseUuid>/case.json     the case as the platform sends it (with "documents")
//   cases/<caseUuid>/documents/<clientId>.pdf
//   cases/<caseUuid>/returned/     what the program put back: case.json (with the documents list
//                                  kept) and <docUuid>.pdf
//
// A case is served as the last signer put it back, with the next signer in order current, and each of
// its documents as last put back: the signers of a case sign in turn, each on the documents the one
// before signed. Removing "returned/" (or the whole folder) starts the case afresh.
#pragma once

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "simulator_state.h"

namespace velmora::sim {

struct PlatformAccount {
    QString userId;
    QString password;
    Json json;  // the account as the platform answers it (without the certificate)
};

struct LaunchCode {
    QString code;
    QString tenant;
    Json info;  // actorId, roleCode, processId, actionCode, redirect addresses, clientData, flags
};

struct AccessGrant {
    QString tenant;
    QString actorId;
    QString processId;
    QString refreshToken;
    QDateTime expiresAt;
};

class CalvixState {
public:
    // Loads "<state folder>/platform", making the default content at first start; every account gets
    // a signer certificate of the test CA.
    explicit CalvixState(SimulatorState& state);

    SimulatorState& sim() { return _sim; }
    const QString& folder() const { return _folder; }

    const std::vector<std::pair<QString, QString>>& brandKeys() const { return _brandKeys; }
    std::optional<Json> brand(const QString& tenant, const QString& brand) const;
    std::optional<LaunchCode> launchCode(const QString& tenant, const QString& code) const;
    PlatformAccount* account(const QString& userId);
    PlatformAccount* accountByContact(const QString& mobileOrEmail);

    // Every case id with its documents' client ids, for the routes to register.
    std::vector<std::pair<QString, std::vector<QString>>> caseIndex() const;
    // The case as last put back, else as made.
    std::optional<Json> loadCase(const QString& caseUuid) const;
    // The document as last put back (by its "documentId"), else as made.
    QByteArray documentBytes(const QString& caseUuid, const QString& clientId) const;
    // Keeps a case put back with the first signer in order that has not completed as the current one;
    // with every signer completed, the case is completed and no one is current. Each recipient keeps
    // the authentication rules the platform gave it, whatever the case put back holds.
    // It then prints the case's state for whoever watches the simulator's output: "CASE <case> <status>
    // current <signer>", and for each signer "CASE <case> SIGNER <id> <status> fields COMPLETED <n> TODO
    // <m>", with the documents of the fields to do ("<documentId> <name>", comma-separated).
    void storeReturnedCase(const QString& caseUuid, Json json) const;
    void storeReturnedDocument(const QString& caseUuid, const QString& docUuid,
                               const QByteArray& bytes) const;

    // Access tokens of the code exchange (valid 15 minutes) and their refresh tokens.
    std::pair<QString, QString> issueTokens(const QString& tenant, const QString& actorId,
                                            const QString& processId);
    const AccessGrant* grant(const QString& accessToken) const;
    std::optional<std::pair<QString, QString>> refresh(const QString& refreshToken);

    // Signature tokens: one per request, bound to a signer.
    QString issueSignatureToken(const QString& signerId);
    bool checkSignatureToken(const QString& signerId, const QString& token) const;

private:
    static void printCaseState(const QString& caseUuid, const Json& json);
    void writeDefaults();
    void load();

    SimulatorState& _sim;
    QString _folder;
    Json _platform;
    std::vector<std::pair<QString, QString>> _brandKeys;
    std::vector<PlatformAccount> _accounts;
    std::map<QString, AccessGrant> _grants;
    std::map<QString, QString> _refresh;          // refresh token -> access token
    std::map<QString, QString> _signatureTokens;  // token -> signer id
};

}  // namespace velmora::sim
