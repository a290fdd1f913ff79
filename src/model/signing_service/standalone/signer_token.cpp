// Reading the signer token and masking its destination.
#include "model/signing_service/standalone/signer_token.h"

#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Reads the token strictly, failing on a missing key even when its value is not kept, and masks
// the destination for display.
SignerToken SignerToken::fromJson(const nlohmann::ordered_json& json) {
    SignerToken token;
    (void)wire::requiredText(json, "presence");
    token.type = wire::requiredText(json, "type");
    (void)wire::requiredText(json, "label");
    token.id = wire::requiredText(json, "id");
    token.device = wire::requiredText(json, "device");
    (void)wire::requiredText(json, "description");
    return token;
}

QString SignerToken::maskOTPDestination() const {
    static const QString stars = QStringLiteral("*********");
    if (id.contains(QLatin1Char('@'))) return id;
    // The visible parts take 3 + 4 = 7 characters, so in a shorter id they would overlap.
    // "0001112222" becomes "000*********2222"; the number of asterisks does not follow the length.
    if (id.size() < 7) return stars;
    return id.left(3) + stars + id.right(4);
}

}  // namespace velmora::standalone
