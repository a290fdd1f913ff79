// The process token: the launch values another system passed (tenant, brand, role, authorisation code,
// return address) and, once exchanged with the platform, the access token and its information.
// The authorisation code and the access token never reach a log line.
#pragma once

#include <QString>

namespace velmora {
class EngagedParameters;
}

namespace velmora::process {

class ProcessToken {
public:
    // Copies tenant, brand, role, code and redirect_uri of the launch ("" when absent).
    void setEngaged(const EngagedParameters& parameters);

    QString tenant() const { return _tenant.trimmed(); }
    QString brand() const { return _brand.trimmed(); }
    QString authorizationCode() const { return _authorizationCode.trimmed(); }
    QString role() const { return _role.trimmed(); }
    QString redirectUriError() const { return _redirectUriError.trimmed(); }

    // Exact comparisons on the stored, untrimmed role.
    bool isSigner() const { return _role == QLatin1String("SIGNER"); }
    bool isViewer() const { return _role == QLatin1String("VIEWER"); }
    bool isDesigner() const { return _role == QLatin1String("DESIGNER"); }

private:
    QString _tenant;
    QString _brand;
    QString _authorizationCode;
    QString _redirectUriError;
    QString _role;
};

}  // namespace velmora::process
