// Error codes turned into translated messages: one table for the login, one for signing and the process
// interface, and one for why the writer refuses a document (named beside it), with what to do next. Codes
// compare exactly; an unknown code (also "") gives the table's default message.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Who is told that a document is refused, and so which way on is open: in the workspace the person holds
// the file and can make a copy that can be signed (save it again, print it to a PDF) or sign it in a P7M
// envelope; in the process interface the signer cannot replace a document of the case, and can only ask the
// case's sender for a copy that can be signed.
enum class RefusalReader { workspace, process };

class MessageErrors {
public:
    static QString authentication(const QString& code);
    static QString signing(const QString& code);
    // Why a document is refused before anything is sent, by the refusal's cause ("DOCUMENT.DAMAGED", ...),
    // and what the reader can do about it, with "%1" replaced by `subject` (the signature that would read
    // otherwise).
    static QString refusal(const QString& cause, RefusalReader reader, const QString& subject = QString());

    // The translation keys behind the tables.
    static QString authenticationKey(const QString& code);
    static QString signingKey(const QString& code);
    static QString refusalKey(const QString& cause, RefusalReader reader);
    // The causes the refusals' table knows, in its order.
    static QStringList refusalCauses();
};

}  // namespace velmora
