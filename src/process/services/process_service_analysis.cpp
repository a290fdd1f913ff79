// The case analysis of the process back-end service: the checks of the case, its signers and their
// sign fields, the defaults of missing field values, and the configuration of the acting person's role.
#include <QSet>
#include <algorithm>
#include <cmath>

#include "model/process_case/process_bean.h"
#include "model/signer/process/signer_bean.h"
#include "process/services/process_service.h"

namespace velmora::process {

namespace {

// Judges a loaded case and turns it into the configuration of the acting person. The checks run in
// a fixed order and hand their result upward as a text code, empty for a pass, and the first code
// found ends the analysis. While checking, they also write defaults for missing values into the
// case itself. Only a case that passed is sorted and matched against the role in the shared signer
// bean's token. The signer's branch also copies the found recipient's identity back into that
// bean.
const QString kNone = QStringLiteral("NONE");

// Exact membership of a value in a list of allowed values. A value that holds the list's separator is
// never taken for two entries.
bool inList(const QString& value, std::initializer_list<const char*> allowed) {
    // The comparison respects case, so callers trim the value and convert its case first. An empty
    // value matches none of the lists used here.
    for (const char* entry : allowed)
        if (value == QLatin1String(entry)) return true;
    return false;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// None for empty text, decimals or a value beyond 64 bits: " 3 " gives 3, while "2.0" gives none.
std::optional<qint64> integer(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A finite decimal number.
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Only the word itself counts, in any case and with blanks around it; "1" and empty text are
// false.
bool isTrueText(const QString& text) {
    return text.trimmed().toLower() == QLatin1String("true");
}

}  // namespace

// Each step first tests that the code is still empty. This makes the first code win and also keeps
// the later steps from using a case that is absent. A new check must keep that guard.
ProcessConf ProcessService::analyzeProcess(ProcessBean& bean) {
    ProcessConf conf;
    SignerBean& signer = SignerBean::instance();
    QString code;
    if (bean.empty || !bean.calvixCase) code = QStringLiteral("PROCESS.EMPTY");
    // Null exactly when the case is missing. The conditions below test the code before they use
    // the pointer, and must stay in that order.
    CalvixCase* calvixCase = code.isEmpty() ? &*bean.calvixCase : nullptr;
    if (code.isEmpty() && calvixCase->caseUuid == QLatin1String("case-uuid-invalid"))
        code = QStringLiteral("UUID.INVALID");
    if (code.isEmpty() &&
        !inList(calvixCase->status.trimmed().toUpper(), {"DRAFT", "SENT", "VOID", "COMPLETED"}))
        code = QStringLiteral("PROCESS.STATUS.INVALID");
    // A case without an owner passes; only an owner that is present has to be valid.
    if (code.isEmpty() && calvixCase->owner && !calvixCase->owner->valid())
        code = QStringLiteral("OWNER.INVALID");
    // A pass guarantees that the recipients exist, that there is at least one signer and that the
    // orders are distinct numbers. The sort below uses the recipients without testing again.
    if (code.isEmpty()) code = validRecipients(*calvixCase);
    if (code.isEmpty()) code = validDocuments();
    if (code.isEmpty()) code = validDocumentsReferences();
    if (code.isEmpty()) {
        // Orders are whole numbers from 1 by now.
        std::vector<Recipient>& signers = calvixCase->recipients->signers;
        // Compares numbers and not text, so "10" comes after "2". The case in the bean itself is
        // reordered, and firstRecipientByActor depends on this order to find whose turn it is.
        std::stable_sort(signers.begin(), signers.end(), [](const Recipient& a, const Recipient& b) {
            return integer(a.order).value_or(0) < integer(b.order).value_or(0);
        });
        const ProcessToken& token = signer.processToken;
        if (token.isSigner()) {
            // The case's current signer may sign. Another listed signer with a signer token is
            // only shown the case as a viewer.
            if (calvixCase->recipients->currentId == signer.actorId) {
                // Must run before the provider is tested, because it fills in the provider. It can
                // still refuse the current signer when the first "SENT" signer is somebody else.
                if (!actionSignerConf(conf, *calvixCase, signer))
                    code = QStringLiteral("ACTOR.NOT.ACTUAL.SIGNER");
                else if (conf.signerProvider.type == ProviderType::none)
                    code = QStringLiteral("SIGNAURE.PROVIDER.ERROR");
            } else {
                const QString actor = signer.actorId;
                // The signer's status plays no part here: one who has completed or rejected can
                // still view the case.
                const bool listed = std::any_of(signers.begin(), signers.end(),
                                                [&](const Recipient& r) { return r.profile.id == actor; });
                if (listed)
                    actionViewerConf(conf, signer);
                else
                    code = QStringLiteral("ACTOR.NOT.AUTHORIZED");
            }
        } else if (token.isViewer()) {
            // A viewer token is enough by itself; the actor is not looked up among the signers.
            actionViewerConf(conf, signer);
        } else if (token.isDesigner()) {
            actionDesignerConf(conf);
        } else {
            code = QStringLiteral("ROLE.INVALID.2");
        }
    }
    // Set last, so that a configuration partly filled by a failed role branch is still marked
    // invalid. Callers have to look at the validity before using the other values.
    conf.setValid(code.isEmpty(), code, QStringLiteral("000"));
    return conf;
}

// The result points into the case's own signer list, so it must not be kept after that list is
// sorted, changed or destroyed.
const Recipient* ProcessService::firstRecipientByActor(const CalvixCase& calvixCase,
                                                       const QString& actorId) const {
    const Recipient* found = nullptr;
    if (calvixCase.recipients) {
        for (const Recipient& recipient : calvixCase.recipients->signers) {
            const QString status = recipient.status.toUpper();
            VLOG_FINE(_logger, QStringLiteral("CHECK.STATUS [") + status + QLatin1Char(']'));
            if (status != QLatin1String("SENT")) continue;
            QString line = QStringLiteral("CHECK.STATUS [") + status + QStringLiteral("][") +
                           recipient.profile.id + QStringLiteral("][") + actorId + QLatin1Char(']');
            if (recipient.profile.id == actorId) {
                found = &recipient;
                line += QStringLiteral("|TROVATO");
            }
            VLOG_FINE(_logger, line);
            // Stops at the first "SENT" signer whether or not it is the actor, which enforces the
            // signing order. With A "COMPLETED", B "SENT" and C "SENT", actor B is found but actor
            // C gets none.
            break;
        }
    }
    VLOG_FINE(_logger,
              QStringLiteral("ESITO.RICERCA ") + (found ? found->profile.id : QStringLiteral("null")));
    return found;
}

// Fills the configuration from the recipient whose turn it is and refreshes the signer bean from
// the case. On false the configuration is already set as signer, but neither recipient nor
// provider has been filled in.
bool ProcessService::actionSignerConf(ProcessConf& conf, const CalvixCase& calvixCase, SignerBean& signer) {
    conf.setAsSigner(signer.brandConf);
    VLOG_FINE(_logger, QStringLiteral("FIND.FIRST.USERID ") + signer.actorId);
    const Recipient* recipient = firstRecipientByActor(calvixCase, signer.actorId);
    if (!recipient) return false;
    // A copy, so later changes to the case's signer list do not reach the configuration.
    conf.actingRecipient = *recipient;
    conf.setEditableFields(recipient->fields.editable);
    const CalvixActor& profile = recipient->profile;
    // The id already equals the actor's, as the search compares them exactly. The names and the
    // email are overwritten even when the case holds them empty.
    signer.actorId = profile.id;
    signer.surname = profile.surName;
    signer.givenName = profile.givenName;
    signer.email = profile.email;
    // The number already in the bean is kept when the case gives none.
    if (!profile.phoneNumber.isEmpty()) signer.mobile = profile.phoneNumber;
    conf.authenticationRules = recipient->authenticationRules;
    const AuthenticationRules& rules = conf.authenticationRules;
    VLOG_FINE(_logger, QStringLiteral("FOUND.FIRST.AUTHRULES ") + rules.view + QLatin1Char('|') +
                           rules.essign + QLatin1Char('|') + rules.eassign);
    const SignatureProvider& provider = recipient->signatureProvider;
    VLOG_FINE(_logger, QStringLiteral("FOUND.FIRST.PROVIDER ") + provider.code + QLatin1Char('|') +
                           provider.key + QLatin1Char('|') + signer.brandConf.signatureProviderKey);
    // The brand's provider key is passed beside the recipient's own code and key. analyzeProcess
    // afterwards refuses a provider of type none.
    conf.setSignatureProvider(provider.code, provider.key, signer.brandConf.signatureProviderKey);
    if (!recipient->fields.signFields.empty()) conf.enableFieldDrive();
    return true;
}

// Copies no recipient and leaves nothing editable, whichever way the person became a viewer: by
// token or as a listed signer out of turn.
void ProcessService::actionViewerConf(ProcessConf& conf, SignerBean& signer) {
    conf.setAsViewer(signer.brandConf);
    conf.setEditableFields(kNone);
}

void ProcessService::actionDesignerConf(ProcessConf& conf) {
    conf.setAsDesigner();
}

// Stops at the first failing signer or field. Fields checked before it keep the defaults written
// into them, so a refused case may be partly normalised.
QString ProcessService::validRecipients(CalvixCase& calvixCase) {
    try {
        if (!calvixCase.recipients) return QStringLiteral("RECIPIENTS.EMPTY");
        std::vector<Recipient>& signers = calvixCase.recipients->signers;
        if (signers.empty()) return QStringLiteral("SIGNERS.EMPTY");
        if (signers.size() > 10) return QStringLiteral("RECIPIENTS.TOMUCH");
        const qint64 count = static_cast<qint64>(signers.size());
        QSet<qint64> orders;
        for (Recipient& recipient : signers) {
            if (!recipient.profile.valid()) return QStringLiteral("PROFILE.INVALID");
            // This and the following list checks work on trimmed, upper-case copies; the stored
            // text keeps its spelling.
            if (!inList(recipient.role.trimmed().toUpper(), {"SIGNER"})) return QStringLiteral("ROLE.ERROR");
            if (!inList(recipient.status.trimmed().toUpper(), {"SENT", "REJECT", "FORWARD", "COMPLETED"}))
                return QStringLiteral("STATUS.INVALID");
            // Distinct orders between 1 and the number of signers leave no gaps. For three signers
            // "3", "1", "2" pass, "1", "2", "4" fail with ORDER.INVALID1 and "1", "2", "2" with
            // ORDER.INVALID2.
            const auto order = integer(recipient.order);
            if (!order || *order < 1 || *order > count) return QStringLiteral("ORDER.INVALID1");
            if (orders.contains(*order)) return QStringLiteral("ORDER.INVALID2");
            orders.insert(*order);
            if (!inList(recipient.signatureProvider.code.trimmed().toUpper(),
                        {"QES", "ES", "FS", "EAS", "EAS+", "OSQES"}))
                return QStringLiteral("PROVIDER.INVALID");
            // A signer without sign fields passes.
            for (CalvixField& field : recipient.fields.signFields) {
                const QString code = validField(field);
                if (!code.isEmpty()) return code;
            }
        }
        return QString();
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("RECIPIENTS.ERROR ") + QString::fromUtf8(e.what()));
        return QStringLiteral("RECIPIENTS.ERROR");
    }
}

QString ProcessService::validField(CalvixField& field) {
    try {
        if (!inList(field.type.trimmed().toUpper(), {"SIGN", "STAMP", "TEXT", "CHECK"}))
            return QStringLiteral("FIELD.TYPE.ERROR");
        // A blank status is accepted and left blank, whereas a blank type is refused above.
        if (!isBlank(field.status) &&
            !inList(field.status.trimmed().toUpper(), {"NONE", "TODO", "COMPLETED"}))
            return QStringLiteral("FIELD.STATUS.ERROR");
        // Leaves "true" in any case as it is spelled and turns everything else, blank included,
        // into "false".
        if (field.optional.toLower() != QLatin1String("true")) field.optional = QStringLiteral("false");
        if (field.hidden.toLower() != QLatin1String("true")) field.hidden = QStringLiteral("false");
        if (isBlank(field.documentId)) return QStringLiteral("DOCUMENT.REF.EMPTY");
        // The position is judged first, so its code hides a fault in the appearance.
        const QString code = validPosition(field.position);
        if (!code.isEmpty()) return code;
        return validAppearance(field.appearance);
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("FIELD.ERROR ") + QString::fromUtf8(e.what()));
        return QStringLiteral("FIELD.ERROR");
    }
}

// Handles three kinds of position: a placeholder to search for, a named form field, and fixed
// coordinates. Each has its own rules for page and size, so the tag is settled first.
QString ProcessService::validPosition(FieldPosition& position) {
    try {
        // Held back instead of returned at once, because the editable flag, normalised further
        // down, decides which code is reported.
        QString tagCode;
        const QString tagName = position.tagName.trimmed();
        const QString tagType = position.tagType.trimmed();
        // With name or type missing, this block sets no flag.
        if (!tagName.isEmpty() && !tagType.isEmpty()) {
            if (tagType == QLatin1String("placeholder")) {
                // The brackets must enclose something: "<a>" passes, "<>" does not.
                if (tagName.startsWith(QLatin1Char('<')) && tagName.endsWith(QLatin1Char('>')) &&
                    tagName.size() > 2)
                    position.setTag();
                else
                    tagCode = QStringLiteral("PLACEHOLDER.INVALID");
            } else if (tagType == QLatin1String("field")) {
                // A bracket at either end is enough to refuse the name, so "<name" fails as well.
                if (!tagName.startsWith(QLatin1Char('<')) && !tagName.endsWith(QLatin1Char('>')))
                    position.isField = true;
                else
                    tagCode = QStringLiteral("FIELDNAME.INVALID");
            }
        }
        if (isBlank(position.editable) || !isTrueText(position.editable))
            position.editable = QStringLiteral("false");
        const bool editable = isTrueText(position.editable);
        if (!tagCode.isEmpty()) return editable ? QStringLiteral("POS.EDIT.INVALID.2") : tagCode;

        if (position.isTag) {
            // A placeholder: searched in the document later, so its page and place may be left open.
            QString code;
            // A page that is no whole number is cleared, not refused. -1 and 0 pass; -2 gives
            // PAGE.INVALID.3.
            const auto page = integer(position.pageNumber);
            if (!page)
                position.pageNumber = QString();
            else if (*page < -1)
                code = QStringLiteral("PAGE.INVALID.3");
            if (code.isEmpty()) {
                // Unreadable coordinates fall back to "0", but the size has no default: width
                // "120" with height "0" gives POS.W.INVALID.2.
                if (!number(position.x)) position.x = QStringLiteral("0");
                if (!number(position.y)) position.y = QStringLiteral("0");
                const auto w = number(position.w);
                const auto h = number(position.h);
                if (!w || *w <= 0 || !h || *h <= 0) code = QStringLiteral("POS.W.INVALID.2");
            }
            if (code.isEmpty()) return QString();
            if (editable) return QStringLiteral("POS.EDIT.INVALID.1");
            position.editable = QStringLiteral("false");
            return code;
        }
        // A named form field passes without any check of page, place or size.
        if (position.isField) return QString();
        // Without a page the coordinates are not checked either.
        if (isBlank(position.pageNumber)) return QString();
        const auto page = integer(position.pageNumber);
        if (!page) return QStringLiteral("PAGE.INVALID.1");
        if (*page < -1) return QStringLiteral("PAGE.INVALID.2");
        // Zero passes, but missing or unreadable text does not. A width of "0" is therefore
        // accepted here, though not for a placeholder.
        const auto notBelowZero = [](const QString& text) {
            const auto value = number(text);
            return value && *value >= 0;
        };
        if (!notBelowZero(position.x)) return QStringLiteral("POS.X.INVALID.1");
        if (!notBelowZero(position.y)) return QStringLiteral("POS.Y.INVALID.1");
        if (!notBelowZero(position.w) || !notBelowZero(position.h)) return QStringLiteral("POS.W.INVALID.1");
        return QString();
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("POSITION.ERROR ") + QString::fromUtf8(e.what()));
        return QStringLiteral("POSITION.ERROR");
    }
}

// Each value follows one pattern: blank gets a default, a known word stays as spelled, anything
// else is refused.
QString ProcessService::validAppearance(FieldAppearance& appearance) {
    try {
        if (isBlank(appearance.editable))
            appearance.editable = kNone;
        else if (!inList(appearance.editable.trimmed().toUpper(), {"NONE", "ALL", "LAYOUT", "IMAGE", "TEXT"}))
            return QStringLiteral("APPEAR.EDIT.INVALID");
        if (isBlank(appearance.layout))
            appearance.layout = QStringLiteral("TOP");
        else if (!inList(appearance.layout.trimmed().toUpper(),
                         {"IMAGE", "TEXT", "TOP", "BOTTOM", "LEFT", "RIGHT", "WEXTORTOP"}))
            return QStringLiteral("APPEAR.LAYOUT.INVALID");
        if (isBlank(appearance.imageType))
            appearance.imageType = QStringLiteral("NAME");
        else if (!inList(appearance.imageType.trimmed().toUpper(), {"NAME", "TEXT", "PNG", "JPG"}))
            return QStringLiteral("APPEAR.IMGTYPE.INVALID");
        // Exactly as stored: "png" in lower case names no custom image.
        if ((appearance.imageType == QLatin1String("PNG") || appearance.imageType == QLatin1String("JPG")) &&
            isBlank(appearance.imageCustom))
            return QStringLiteral("APPEAR.IMG.INVALID");
        // The two font lists differ: "nanum" is allowed only for the image and "helvetica" only
        // for the text. Both report the same code.
        if (isBlank(appearance.imageFont))
            appearance.imageFont = QStringLiteral("arial");
        else if (!inList(appearance.imageFont.trimmed().toLower(), {"nanum", "arial", "courier"}))
            return QStringLiteral("APPEAR.FONT.INVALID");
        if (isBlank(appearance.textFont))
            appearance.textFont = QStringLiteral("arial");
        else if (!inList(appearance.textFont.trimmed().toLower(), {"helvetica", "arial", "courier"}))
            return QStringLiteral("APPEAR.FONT.INVALID");
        // "none" in any case becomes "NONE"; other text is kept as it stands.
        if (isBlank(appearance.bgcolor) || appearance.bgcolor.toUpper() == kNone) appearance.bgcolor = kNone;
        return QString();
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("APPEARENCE.ERROR ") + QString::fromUtf8(e.what()));
        return QStringLiteral("APPEARENCE.ERROR");
    }
}

}  // namespace velmora::process
