// The base members of the process platform's answers.
#include "model/process_platform/calvix_response.h"

namespace velmora {

using namespace calvix;

// Fills the base members shared by the platform's answers. The static makers start from a default
// object and go through setError or readBase, which the makers of derived answers call too. Both
// functions rewrite all six base members, so nothing of an earlier result survives.
CalvixResponse CalvixResponse::empty() {
    CalvixResponse r;
    r.setEmpty();
    return r;
}

CalvixResponse CalvixResponse::error(const QString& code, const QString& message) {
    CalvixResponse r;
    r.setError(code, message);
    return r;
}

CalvixResponse CalvixResponse::fromJson(const Json* map) {
    CalvixResponse r;
    r.readBase(map);
    return r;
}

void CalvixResponse::setEmpty() {
    setError(QStringLiteral("A.RESPEMPTY"), QStringLiteral("Response is empty"));
}

void CalvixResponse::setError(const QString& code, const QString& message) {
    success = false;
    answered = false;
    errorStatus = 0;
    errorCode = code;
    errorSubCode.reset();
    errorMessage = message;
}

void CalvixResponse::readBase(const Json* map) {
    success = true;
    answered = true;
    errorStatus = 0;
    // Needed because readOptionalText leaves its target alone when the key is absent.
    errorCode.reset();
    errorSubCode.reset();
    errorMessage.reset();
    // No map stays a success, whereas an empty object ends with success false.
    if (!map) return;
    // An answer without "success" (or with null) is not successful.
    success = wire::optBool(*map, "success").value_or(false);
    readOptionalText(*map, "errorCode", errorCode);
    readOptionalText(*map, "errorSubCode", errorSubCode);
    readOptionalText(*map, "errorMessage", errorMessage);
    acceptText(*map, "errorSubMessage");
    (void)wire::optInt(*map, "elapsed");
}

}  // namespace velmora
