// Error codes turned into translated messages: one table for the login, one for signing and the process
// interface. Codes compare exactly; an unknown code (also "") gives the table's default message.
#pragma once

#include <QString>

namespace velmora {

class MessageErrors {
public:
    static QString authentication(const QString& code);
    static QString signing(const QString& code);

    // The translation keys behind the two tables.
    static QString authenticationKey(const QString& code);
    static QString signingKey(const QString& code);
};

}  // namespace velmora
