// The process token: the launch values another system passed (tenant, brand, role, authorisation code,
// return address) and, once the code is exchanged with the platform, the access token and its
// information (actor, process, role, action, return addresses, client data, signature-token switch).
// The authorisation code and the access token never reach a log line; the token is never serialised.
#pragma once

#include <QString>

namespace velmora {
class EngagedParameters;
struct Oauth2Token;
}  // namespace velmora

namespace velmora::process {

class ProcessToken {
public:
    // Copies tenant, brand, role, code and redirect_uri of the launch ("" when absent; the return address
    // only when the launch gave one, not the environment's default that stands in for it).
    void setEngaged(const EngagedParameters& parameters);
    // The access token; with token information also actor, process, role, action, both return
    // addresses, signature-token switch and client data, each replaced even by "".
    void setToken(const Oauth2Token& token);

    // Trimmed values.
    QString tenant() const { return _tenant.trimmed(); }
    QString brand() const { return _brand.trimmed(); }
    QString authorizationCode() const { return _authorizationCode.trimmed(); }
    QString accessToken() const { return _accessToken.trimmed(); }
    QString actorId() const { return _actorId.trimmed(); }
    QString processId() const { return _processId.trimmed(); }
    QString role() const { return _role.trimmed(); }
    QString actionCode() const { return _actionCode.trimmed(); }
    QString clientData() const { return _clientData; }
    QString redirectUriSuccess() const { return _redirectUriSuccess.trimmed(); }
    QString redirectUriError() const { return _redirectUriError.trimmed(); }

    // The signature-token switch is exactly "true" (no trimming, case-sensitive).
    bool usesSignatureToken() const { return _signatureToken == QLatin1String("true"); }

    // The checks in order (access token, tenant, role, actor, role in the list, process, action, action
    // in the list); the first that fails writes its code into errorCode. A success leaves errorCode.
    bool isValid();
    const QString& errorCode() const { return _errorCode; }

    // Exact comparisons on the stored, untrimmed role.
    bool isSigner() const { return _role == QLatin1String("SIGNER"); }
    bool isViewer() const { return _role == QLatin1String("VIEWER"); }
    bool isDesigner() const { return _role == QLatin1String("DESIGNER"); }

private:
    QString _tenant;
    QString _brand;
    QString _authorizationCode;
    QString _redirectUriSuccess;
    QString _redirectUriError;
    QString _accessToken;
    QString _actorId;
    QString _processId;
    QString _role;
    QString _actionCode;
    QString _clientData;
    QString _signatureToken;
    QString _errorCode;
};

}  // namespace velmora::process
