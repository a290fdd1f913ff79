// The account answers' rule: an account names its user.
#include "clients/account_identity.h"

namespace velmora {

// Lets an account answer pass when its user id is present and not empty, and otherwise builds the
// refusal.
std::optional<AccountRefusal> unnamedAccountRefusal(const std::optional<QString>& userId,
                                                    const std::optional<QString>& errorCode,
                                                    const std::optional<QString>& errorMessage) {
    if (userId && !userId->isEmpty()) return std::nullopt;
    // An empty code still counts as given; a message without a code is dropped.
    if (errorCode) return AccountRefusal{*errorCode, errorMessage};
    return AccountRefusal{QStringLiteral("ACCOUNT.NO.IDENTITY"),
                          QStringLiteral("the account answer names no user")};
}

}  // namespace velmora
