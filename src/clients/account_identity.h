// The rule both remote clients hold an account answer to: it is an account only when it names it. A
// success without the account's user id is refused like any refusal, with a code of its own.
#pragma once

#include <QString>
#include <optional>

namespace velmora {

struct AccountRefusal {
    QString code;
    std::optional<QString> message;
};

// What an account answer that reports success is refused with when it names no account (its user id
// absent or empty): the service's own code and message when it gave a code, else "ACCOUNT.NO.IDENTITY"
// and "the account answer names no user". None for an answer that names its account.
std::optional<AccountRefusal> unnamedAccountRefusal(const std::optional<QString>& userId,
                                                    const std::optional<QString>& errorCode,
                                                    const std::optional<QString>& errorMessage);

}  // namespace velmora
