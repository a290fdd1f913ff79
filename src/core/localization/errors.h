// Error codes turned into translated messages: one table for the login, one for signing and the process
// interface, and one for why the writer refuses a document (named beside it). Codes compare exactly; an
// unknown code (also "") gives the table's default message.
#pragma once

#include <QString>

namespace velmora {

class MessageErrors {
public:
    static QString authentication(const QString& code);
    static QString signing(const QString& code);
    // Why a document is refused before anything is sent, by the refusal's cause ("DOCUMENT.DAMAGED", ...),
    // with "%1" replaced by `subject` (the signature that would read otherwise).
    static QString refusal(const QString& cause, const QString& subject = QString());

    // The translation keys behind the two tables.
    static QString authenticationKey(const QString& code);
    static QString signingKey(const QString& code);
    static QString refusalKey(const QString& cause);
};

}  // namespace velmora
