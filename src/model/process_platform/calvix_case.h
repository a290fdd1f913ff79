// The case of the process platform: who signs which documents, in which order, with which provider,
// second factor and signature fields. Read from the platform's JSON and written back, in the
// platform's key order, when the completed case is sent back.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/settings/authentication_rules.h"
#include "core/settings/signature_provider.h"
#include "model/process_platform/calvix_document.h"
#include "model/process_platform/calvix_json.h"

namespace velmora {

// A person of the case.
struct CalvixActor {
    QString instanceUuid;
    QString actorUuid;
    QString id;
    QString givenName;
    QString surName;
    QString email;
    QString phoneNumber;

    // Id, given name, surname and e-mail all non-blank.
    bool valid() const;

    static CalvixActor fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

// Where a field lies on its page. The texts travel on the wire; the parsed numbers and the two flags
// are filled here and by the case validation and never written back.
struct FieldPosition {
    QString editable = QStringLiteral("false");
    QString name;
    QString label;
    QString tooltip;
    QString tagName;
    QString tagType;
    QString tagMode;
    QString pageNumber;
    QString x;
    QString y;
    QString w;
    QString h;
    qint64 pageNo = 0;
    double xPos = 0;
    double yPos = 0;
    double width = 0;
    double height = 0;
    bool isTag = false;
    bool isField = false;

    void setTag() { isTag = true; }
    // Fills pageNo (when pageNumber is a whole number) and xPos, yPos, width, height (0 for a text
    // that is not a number); answers true.
    bool isValid();

    static FieldPosition fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

// How a field's signature looks.
struct FieldAppearance {
    QString editable = QStringLiteral("NONE");
    QString layout = QStringLiteral("TOP");
    QString proportion;
    QString imageType;
    QString imageText;
    QString imageFont;
    QString imageCustom;
    QString text;
    QString textFont;
    QString textSize;
    QString dateFormat;
    QString bgcolor;

    static FieldAppearance fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct CalvixField {
    QString fieldUuid;
    QString type;
    QString documentId;
    QString status = QStringLiteral("NONE");
    QString optional = QStringLiteral("false");
    QString hidden = QStringLiteral("false");
    QString location;
    QString reason;
    FieldPosition position;
    FieldAppearance appearance;

    static CalvixField fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

// The fields assigned to one recipient.
struct CalvixFields {
    QString editable = QStringLiteral("NONE");
    std::vector<CalvixField> signFields;
    std::vector<CalvixField> approveFields;

    static CalvixFields fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct NotificationRules {
    QString sending = QStringLiteral("NONE");
    QString remind = QStringLiteral("NONE");
    QString completition = QStringLiteral("NONE");
    QString discard = QStringLiteral("NONE");

    static NotificationRules fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct IdentificationData {
    QString idtype;
    QString idcode;
    QString idnotafter;
    QString tin;

    static IdentificationData fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct SignatureIdentification {
    QString identificationMode;
    QString provisioningMode;
    QString signatureRV = QStringLiteral("MANUAL");
    IdentificationData data;

    static SignatureIdentification fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct SignatureExtensions {
    QString timestamp = QStringLiteral("NONE");
    QString ltv = QStringLiteral("NONE");

    static SignatureExtensions fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

// One signer of the case.
struct Recipient {
    CalvixActor profile;
    QString role = QStringLiteral("SIGNER");
    QString status = QStringLiteral("SENT");
    QString order;
    // Read, never written back.
    AuthenticationRules authenticationRules;
    SignatureProvider signatureProvider;
    SignatureExtensions signatureExtensions;
    SignatureIdentification identification;
    std::optional<NotificationRules> notification = NotificationRules{};
    CalvixFields fields;

    static Recipient fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

struct Recipients {
    QString currentId;
    QString recipientCount;
    std::vector<Recipient> signers;

    static Recipients fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

// The case. A default-constructed case is the placeholder of a case answer: no owner, no recipients,
// no documents.
struct CalvixCase {
    QString caseUuid;
    QString name;
    QString description;
    QString note;
    QString status = QStringLiteral("DRAFT");
    std::optional<CalvixActor> owner;
    std::optional<Recipients> recipients;
    // Read, never written back.
    std::vector<CalvixDocument> documents;

    // Throws wire::WireFormatError for a value of the wrong JSON type anywhere in the case.
    static CalvixCase fromJson(const calvix::Json& json);
    calvix::Json toJson() const;
};

}  // namespace velmora
