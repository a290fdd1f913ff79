// Reading and writing the case of the process platform.
#include "model/process_platform/calvix_case.h"

namespace velmora {

using namespace calvix;

namespace {

// Converts the case between the platform's JSON and nested structs. Reading starts at
// CalvixCase::fromJson and goes down through the recipients to their profile, rules and fields;
// writing starts at CalvixCase::toJson and calls the toJson of the nested parts. Scalar values
// stay text both ways, and only FieldPosition::isValid derives numbers from them. Each key is
// spelled out separately for reading and for writing, so a renamed key has to change in both
// places.
Json str(const QString& value) {
    return value.toStdString();
}

// Works for element types that have a const toJson(), and keeps the order of the list.
template <typename T>
Json listToJson(const std::vector<T>& list) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    for (const T& element : list) array.push_back(element.toJson());
    return array;
}

}  // namespace

// Blanks count as missing, so a surname of " " makes the actor invalid. The phone number and the
// two UUIDs are not required, and the email is tested only for being there.
bool CalvixActor::valid() const {
    return !id.trimmed().isEmpty() && !givenName.trimmed().isEmpty() && !surName.trimmed().isEmpty() &&
           !email.trimmed().isEmpty();
}

CalvixActor CalvixActor::fromJson(const Json& json) {
    CalvixActor a;
    readText(json, "instanceUuid", a.instanceUuid);
    readText(json, "actorUuid", a.actorUuid);
    readText(json, "id", a.id);
    readText(json, "givenName", a.givenName);
    readText(json, "surName", a.surName);
    readText(json, "email", a.email);
    readText(json, "phoneNumber", a.phoneNumber);
    return a;
}

Json CalvixActor::toJson() const {
    // Unset texts are written too, as "", so the object has the same seven keys for every actor.
    Json j = Json::object();
    j["instanceUuid"] = str(instanceUuid);
    j["actorUuid"] = str(actorUuid);
    j["id"] = str(id);
    j["givenName"] = str(givenName);
    j["surName"] = str(surName);
    j["email"] = str(email);
    j["phoneNumber"] = str(phoneNumber);
    return j;
}

// Turns the texts into the numeric members and returns true whatever they hold. It has to run
// before pageNo, xPos, yPos, width or height are used, and again after one of the texts changes.
bool FieldPosition::isValid() {
    bool ok = false;
    const qint64 page = pageNumber.toLongLong(&ok);
    // A page text that is not a whole number leaves pageNo at its previous value, unlike the
    // coordinates, which become 0.
    if (ok) pageNo = page;
    // A text that is not a number (a decimal comma included) counts as 0.
    const auto number = [](const QString& value) {
        bool parsed = false;
        const double result = value.trimmed().toDouble(&parsed);
        return parsed ? result : 0.0;
    };
    xPos = number(x);
    yPos = number(y);
    width = number(w);
    height = number(h);
    return true;
}

// Fills only the texts; the numeric members keep their initial values until isValid runs.
FieldPosition FieldPosition::fromJson(const Json& json) {
    FieldPosition p;
    readText(json, "editable", p.editable);
    readText(json, "name", p.name);
    readText(json, "label", p.label);
    readText(json, "tooltip", p.tooltip);
    readText(json, "tagName", p.tagName);
    readText(json, "tagType", p.tagType);
    readText(json, "tagMode", p.tagMode);
    readText(json, "pageNumber", p.pageNumber);
    readText(json, "x", p.x);
    readText(json, "y", p.y);
    readText(json, "w", p.w);
    readText(json, "h", p.h);
    return p;
}

// Writes the texts and not the numbers derived from them, so moving a field means changing x and
// y, not just xPos and yPos.
Json FieldPosition::toJson() const {
    Json j = Json::object();
    j["name"] = str(name);
    j["label"] = str(label);
    j["tooltip"] = str(tooltip);
    j["tagName"] = str(tagName);
    j["tagType"] = str(tagType);
    j["tagMode"] = str(tagMode);
    j["editable"] = str(editable);
    j["pageNumber"] = str(pageNumber);
    j["x"] = str(x);
    j["y"] = str(y);
    j["w"] = str(w);
    j["h"] = str(h);
    return j;
}

// Sizes, proportion and colour are taken as text, with no range or format check at this point.
FieldAppearance FieldAppearance::fromJson(const Json& json) {
    FieldAppearance a;
    readText(json, "editable", a.editable);
    readText(json, "layout", a.layout);
    readText(json, "proportion", a.proportion);
    readText(json, "imageType", a.imageType);
    readText(json, "imageText", a.imageText);
    readText(json, "imageFont", a.imageFont);
    readText(json, "imageCustom", a.imageCustom);
    readText(json, "text", a.text);
    readText(json, "textFont", a.textFont);
    readText(json, "textSize", a.textSize);
    readText(json, "dateFormat", a.dateFormat);
    readText(json, "bgcolor", a.bgcolor);
    return a;
}

Json FieldAppearance::toJson() const {
    Json j = Json::object();
    j["editable"] = str(editable);
    j["layout"] = str(layout);
    j["proportion"] = str(proportion);
    j["imageType"] = str(imageType);
    j["imageText"] = str(imageText);
    j["imageFont"] = str(imageFont);
    j["imageCustom"] = str(imageCustom);
    j["text"] = str(text);
    j["textFont"] = str(textFont);
    j["textSize"] = str(textSize);
    j["dateFormat"] = str(dateFormat);
    j["bgcolor"] = str(bgcolor);
    return j;
}

// The flags optional and hidden stay text as well, so code that uses them has to compare strings.
CalvixField CalvixField::fromJson(const Json& json) {
    CalvixField f;
    readText(json, "fieldUuid", f.fieldUuid);
    readText(json, "type", f.type);
    readText(json, "documentId", f.documentId);
    readText(json, "status", f.status);
    readText(json, "optional", f.optional);
    readText(json, "hidden", f.hidden);
    readText(json, "location", f.location);
    readText(json, "reason", f.reason);
    readObject(json, "position", f.position);
    readObject(json, "appearance", f.appearance);
    return f;
}

Json CalvixField::toJson() const {
    Json j = Json::object();
    j["fieldUuid"] = str(fieldUuid);
    j["type"] = str(type);
    j["documentId"] = str(documentId);
    j["status"] = str(status);
    j["optional"] = str(optional);
    j["hidden"] = str(hidden);
    j["location"] = str(location);
    j["reason"] = str(reason);
    // Position and appearance are plain members, so both objects are written even if nothing was
    // set in them.
    j["position"] = position.toJson();
    j["appearance"] = appearance.toJson();
    return j;
}

// Signature and approval fields are kept in two separate lists and are not merged or sorted here.
CalvixFields CalvixFields::fromJson(const Json& json) {
    CalvixFields f;
    readText(json, "editable", f.editable);
    readList(json, "signFields", f.signFields);
    readList(json, "approveFields", f.approveFields);
    return f;
}

Json CalvixFields::toJson() const {
    Json j = Json::object();
    j["editable"] = str(editable);
    j["signFields"] = listToJson(signFields);
    j["approveFields"] = listToJson(approveFields);
    return j;
}

NotificationRules NotificationRules::fromJson(const Json& json) {
    NotificationRules n;
    readText(json, "sending", n.sending);
    readText(json, "remind", n.remind);
    // The spelling "completition" is part of the exchanged format and has to match the key that
    // toJson writes.
    readText(json, "completition", n.completition);
    readText(json, "discard", n.discard);
    return n;
}

Json NotificationRules::toJson() const {
    Json j = Json::object();
    j["sending"] = str(sending);
    j["remind"] = str(remind);
    j["completition"] = str(completition);
    j["discard"] = str(discard);
    return j;
}

IdentificationData IdentificationData::fromJson(const Json& json) {
    IdentificationData d;
    readText(json, "idtype", d.idtype);
    readText(json, "idcode", d.idcode);
    // The value is not parsed as a date here, so its format goes unchecked.
    readText(json, "idnotafter", d.idnotafter);
    readText(json, "tin", d.tin);
    return d;
}

Json IdentificationData::toJson() const {
    Json j = Json::object();
    j["idtype"] = str(idtype);
    j["idcode"] = str(idcode);
    j["idnotafter"] = str(idnotafter);
    j["tin"] = str(tin);
    return j;
}

SignatureIdentification SignatureIdentification::fromJson(const Json& json) {
    SignatureIdentification s;
    readText(json, "identificationMode", s.identificationMode);
    readText(json, "provisioningMode", s.provisioningMode);
    readText(json, "signatureRV", s.signatureRV);
    // The nested identification data has its own fromJson; the three modes above are stored
    // without comparing them with known values.
    readObject(json, "data", s.data);
    return s;
}

Json SignatureIdentification::toJson() const {
    Json j = Json::object();
    j["identificationMode"] = str(identificationMode);
    j["provisioningMode"] = str(provisioningMode);
    j["signatureRV"] = str(signatureRV);
    j["data"] = data.toJson();
    return j;
}

// Both values are kept as text and are not turned into switches here.
SignatureExtensions SignatureExtensions::fromJson(const Json& json) {
    SignatureExtensions s;
    readText(json, "timestamp", s.timestamp);
    readText(json, "ltv", s.ltv);
    return s;
}

Json SignatureExtensions::toJson() const {
    Json j = Json::object();
    j["timestamp"] = str(timestamp);
    j["ltv"] = str(ltv);
    return j;
}

Recipient Recipient::fromJson(const Json& json) {
    Recipient r;
    readObject(json, "profile", r.profile);
    readText(json, "role", r.role);
    readText(json, "status", r.status);
    // A missing or blank status counts as "SENT", so a recipient read from JSON has a status that
    // is not blank. The trim is only for the test; a status with content is stored unchanged.
    if (r.status.trimmed().isEmpty()) r.status = QStringLiteral("SENT");
    readText(json, "order", r.order);
    // The pointer is tested first, so without such an object the rules keep their defaults; the
    // same goes for the signature provider below.
    if (const Json* rules = wire::optObject(json, "authenticationRules"))
        r.authenticationRules = AuthenticationRules::fromJson(*rules);
    if (const Json* provider = wire::optObject(json, "signatureProvider"))
        r.signatureProvider = SignatureProvider::fromJson(*provider);
    readObject(json, "signatureExtensions", r.signatureExtensions);
    readObject(json, "identification", r.identification);
    readObject(json, "notification", r.notification);
    readObject(json, "fields", r.fields);
    return r;
}

Json Recipient::toJson() const {
    Json j = Json::object();
    j["profile"] = profile.toJson();
    j["role"] = str(role);
    j["status"] = str(status);
    j["order"] = str(order);
    j["signatureProvider"] = signatureProvider.toJson();
    j["signatureExtensions"] = signatureExtensions.toJson();
    j["identification"] = identification.toJson();
    // The key is left out when the recipient has no notification rules, while identification and
    // fields are written in every case.
    if (notification) j["notification"] = notification->toJson();
    j["fields"] = fields.toJson();
    return j;
}

Recipients Recipients::fromJson(const Json& json) {
    Recipients r;
    readText(json, "currentId", r.currentId);
    readText(json, "recipientCount", r.recipientCount);
    readList(json, "signers", r.signers);
    return r;
}

Json Recipients::toJson() const {
    Json j = Json::object();
    j["currentId"] = str(currentId);
    // Written as stored and not counted from signers, so code that adds or removes a signer has to
    // update it as well.
    j["recipientCount"] = str(recipientCount);
    j["signers"] = listToJson(signers);
    return j;
}

CalvixCase CalvixCase::fromJson(const Json& json) {
    CalvixCase c;
    readText(json, "caseUuid", c.caseUuid);
    readText(json, "name", c.name);
    readText(json, "description", c.description);
    readText(json, "note", c.note);
    readText(json, "status", c.status);
    readObject(json, "owner", c.owner);
    // Gives the optional an empty value before the read, so code after it need not depend on the
    // key being present. A case built in code has no recipients until they are set.
    c.recipients = Recipients{};
    readObject(json, "recipients", c.recipients);
    // The only list here read with nullElements set; signers and fields use the default.
    readList(json, "documents", c.documents, /*nullElements=*/true);
    return c;
}

Json CalvixCase::toJson() const {
    Json j = Json::object();
    j["caseUuid"] = str(caseUuid);
    j["name"] = str(name);
    j["description"] = str(description);
    j["note"] = str(note);
    j["status"] = str(status);
    // Owner and recipients are optional, and their keys are left out when unset. The texts above
    // are written even when empty.
    if (owner) j["owner"] = owner->toJson();
    if (recipients) j["recipients"] = recipients->toJson();
    return j;
}

}  // namespace velmora
