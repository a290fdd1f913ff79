// The two error-message tables.
#include "core/localization/errors.h"

#include <QHash>

#include "core/localization/locale_service.h"

namespace velmora {

// Maps error codes to translation keys through fixed tables, and turns the keys into text through
// LocaleService. The methods ending in "Key" only look up; their counterparts call them and
// translate the result. Login and signing keep separate tables because one code can need different
// messages: "127" gives "code.error.auth.failed.ext" for the login but "code.error.sign.expired"
// for signing. Refusal keys are assembled from a prefix for the reader and an ending for the
// cause.
QString MessageErrors::authenticationKey(const QString& code) {
    static const QHash<QString, QString> table = {
        {"009", "code.error.auth.failed"},      {"010", "code.error.auth.failed"},
        {"030", "code.error.auth.failed"},      {"028", "code.error.auth.user.disabled"},
        {"027", "code.error.auth.failed.ext"},  {"127", "code.error.auth.failed.ext"},
        {"C001", "code.error.auth.call.error"}, {"C002", "code.error.auth.call.error"},
        {"C003", "code.error.auth.call.error"}, {"A.CALL", "code.error.auth.call.error"},
        {"C005", "code.error.auth.slow.link"},
    };
    // An unlisted code such as "999" gets the same key as "009", "010" and "030", so the message
    // does not show whether the code was known.
    return table.value(code, QStringLiteral("code.error.auth.failed"));
}

QString MessageErrors::signingKey(const QString& code) {
    // Built on the first call and only read afterwards. Lookup takes the whole code, with no
    // prefix matching, so "010A" needs its own row beside "010" although both give the same key.
    static const QHash<QString, QString> table = {
        {"009", "code.error.sign.param"},
        {"010A", "code.error.sign.auth"},
        {"010", "code.error.sign.auth"},
        {"030", "code.error.sign.auth"},
        {"019", "code.error.sign.otp"},
        {"027", "code.error.sign.blocked"},
        {"028", "code.error.sign.disabled"},
        {"127", "code.error.sign.expired"},
        {"C001", "v3.error.client.timeout"},
        {"C002", "v3.error.client.call.error"},
        {"C003", "v3.error.client.status.code"},
        {"C005", "v3.error.client.slow.link"},
        {"C010", "v3.error.client.login"},
        {"C004", "v3.error.client.get.signer"},
        {"C050", "v3.error.client.parser.json"},
        {"C060", "v3.error.client.cades.error"},
        {"A.TENANT", "v3.error.clx.tenant.wrong"},
        {"A.GENERIC", "v3.error.clx.generic.error"},
        {"A.TIMEOUT", "v3.error.clx.client.timeout"},
        {"A.SLOWLINK", "v3.error.clx.slow.link"},
        {"A.CALL", "v3.error.clx.client.error"},
        {"A.RESPEMPTY", "v3.error.clx.response.error"},
        {"A.PUTDOC", "v3.error.clx.put.docs.error"},
        {"A.PUTPROC", "v3.error.clx.put.proces.error"},
        {"A.SEAL", "v3.error.clx.seal.notfound"},
        {"C.PADES.LOCAL", "code.error.sign.local"},
        {"C.CADES.LOCAL", "code.error.sign.local"},
        {"C.RUN.STOPPED", "code.error.sign.stopped"},
        {"TEMPORARY.FOLDER", "code.error.sign.tmp.folder"},
        // A document the workspace can no longer read when a run starts; why each PDF is refused at
        // confirmation is told document by document, from the refusals' table.
        {"DOCUMENT.UNREADABLE", "code.error.sign.doc.unreadable"},
        {"DOCUMENT.REFUSED", "code.error.sign.doc.refused"},
    };
    // This default differs from the key of "A.GENERIC", so an unknown code and that listed one can
    // be told apart by key.
    return table.value(code, QStringLiteral("code.error.sign.generic"));
}

namespace {

// Each cause with the ending of its keys: "code.refused.doc.<ending>" for the workspace,
// "v3.refused.doc.<ending>" for the process interface.
struct RefusalCause {
    const char* cause;
    // Appended to either reader's prefix, so a new ending needs a translation under both.
    const char* ending;
};
constexpr RefusalCause kRefusalCauses[] = {
    {"DOCUMENT.PROTECTED", "protected"}, {"DOCUMENT.DAMAGED", "damaged"},
    {"DOCUMENT.CERTIFIED", "certified"}, {"DOCUMENT.SIGNATURES", "signatures"},
    {"DOCUMENT.CHANGED", "changed"},     {"DOCUMENT.UNREADABLE", "unreadable"},
    {"DOCUMENT.FIELD", "field"},
};

}  // namespace

// "DOCUMENT.FIELD" for the process reader gives "v3.refused.doc.field"; an empty cause for the
// workspace gives "code.refused.doc.unreadable".
QString MessageErrors::refusalKey(const QString& cause, RefusalReader reader) {
    // An unknown cause is told as a document that cannot be read.
    QLatin1String ending("unreadable");
    // The loop does not stop at a match, so a later row with the same cause would win; the causes
    // must stay distinct.
    for (const RefusalCause& known : kRefusalCauses)
        if (cause == QLatin1String(known.cause)) ending = QLatin1String(known.ending);
    // Any reader other than process gets the workspace prefix, so a value added to RefusalReader
    // would take the workspace texts until it is handled here.
    const QLatin1String prefix(reader == RefusalReader::process ? "v3.refused.doc." : "code.refused.doc.");
    return prefix + ending;
}

// Reads the same rows that refusalKey() searches, so a cause added to the table appears here too.
QStringList MessageErrors::refusalCauses() {
    QStringList causes;
    for (const RefusalCause& known : kRefusalCauses) causes << QString::fromLatin1(known.cause);
    return causes;
}

QString MessageErrors::authentication(const QString& code) {
    return LocaleService::translate(authenticationKey(code));
}

QString MessageErrors::signing(const QString& code) {
    return LocaleService::translate(signingKey(code));
}

// The subject is handed over for every cause, even when left empty, so callers must supply it
// where the text names a signature.
QString MessageErrors::refusal(const QString& cause, RefusalReader reader, const QString& subject) {
    return LocaleService::translateParams(refusalKey(cause, reader), {subject});
}

}  // namespace velmora
