// The simulated process platform's data.
#include "calvix_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace velmora::sim {

namespace {

// A file that cannot be opened and an empty file both come back as empty bytes, with no error.
// loadCase relies on this to fall through to the next path, and documentBytes hands the empty
// result on to its caller.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The parent folders are made first, because a case's "documents" and "returned" folders do not
// exist before their first file. The old content is replaced whole. A failed open or a short write
// throws, so the code after a call runs only when the bytes were accepted.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Gives an empty string both for a missing key and for a value that is not a string. A hand-edited
// "order": 2 without quotes therefore reads as empty, which is why numbers and flags in this data
// are written as text.
QString text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A one-page PDF with a line of text, enough for the viewers and for signing.
QByteArray simplePdf(const QString& line) {
    // The line goes unescaped into a PDF string, so it must hold no backslash or unbalanced
    // parenthesis. The case ids and file names used here hold none.
    QByteArray content = "BT /F1 18 Tf 72 760 Td (" + line.toLatin1() + ") Tj ET\n";
    // An object's number is its place in this list plus one: catalog 1, page tree 2, page 3,
    // content 4, font 5. The references such as "4 0 R" are written by hand, so an object inserted
    // in the middle would shift them all.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the "1 0 obj" text
        // itself. The header line is 9 bytes long, so the first offset is 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, here 6, because entry 0 is the head of
    // the free list. An entry must be exactly 20 bytes long, hence the zero-padded ten digits and
    // the space before the line end: 9 becomes "0000000009 00000 n ".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // "startxref" carries the byte position of the word "xref", by which a reader starting from
    // the end of the file finds the table. The position must therefore be taken before the table
    // is appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// This text is used only to write platform.json at first start; afterwards the file counts. Its
// parts refer to each other and to writeDefaults by id: a launch code's "processId" names a case
// made there, its "actorId" an account below, and a seal's key is the "userId" of an account too.
// Rename an id in all of these places together.
Json defaultPlatform() {
    return Json::parse(R"({
  "brands": [
    {"tenant": "calvix", "brand": "velmora",
     "conf": {"tenantCode": "calvix", "brandCode": "velmora", "lang": "it",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriFailed": "http://127.0.0.1/velmora/return/failed",
              "signatureProviderKey": "seal-velmora-es", "visibleComplete": "true", "visibleRollback": "true"}}
  ],
  "launchCodes": [
    {"code": "LC-QES-1", "tenant": "calvix",
     "info": {"actorId": "giulia.verdi", "roleCode": "SIGNER", "processId": "case-qes-1", "actionCode": "SIGN",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-qes-1",
              "signatureToken": "false", "identificationToken": "false"}},
    {"code": "LC-ES-1", "tenant": "calvix",
     "info": {"actorId": "luca.neri", "roleCode": "SIGNER", "processId": "case-es-1", "actionCode": "SIGN",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-es-1",
              "signatureToken": "false", "identificationToken": "false"}},
    {"code": "LC-TWO-1", "tenant": "calvix",
     "info": {"actorId": "giulia.verdi", "roleCode": "SIGNER", "processId": "case-two-1", "actionCode": "SIGN",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-two-1",
              "signatureToken": "false", "identificationToken": "false"}},
    {"code": "LC-TWO-2", "tenant": "calvix",
     "info": {"actorId": "luca.neri", "roleCode": "SIGNER", "processId": "case-two-1", "actionCode": "SIGN",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-two-2",
              "signatureToken": "false", "identificationToken": "false"}},
    {"code": "LC-FIELDS-1", "tenant": "calvix",
     "info": {"actorId": "giulia.verdi", "roleCode": "SIGNER", "processId": "case-fields-1", "actionCode": "SIGN",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-fields-1",
              "signatureToken": "false", "identificationToken": "false"}},
    {"code": "LC-VIEW-1", "tenant": "calvix",
     "info": {"actorId": "marta.bianchi", "roleCode": "VIEWER", "processId": "case-two-1", "actionCode": "VIEW",
              "redirectUriSuccess": "http://127.0.0.1/velmora/return/done",
              "redirectUriError": "http://127.0.0.1/velmora/return/failed", "clientData": "client-view-1",
              "signatureToken": "false", "identificationToken": "false"}}
  ],
  "accounts": [
    {"userId": "giulia.verdi", "password": "Verdi.Test.2026", "customerCode": "SIM001",
     "organization": "Velmora Simulator", "surName": "Verdi", "givenName": "Giulia",
     "email": "giulia.verdi@example.test", "mobileNumber": "+393330000001", "valid": "true", "status": "ACTIVE",
     "enabling": "true", "locked": "false",
     "token": {"type": "online", "device": "OTPSMS"},
     "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                     "signNumber": "0", "signMax": "-1", "tsaNumber": "0", "tsaMax": "100"}},
    {"userId": "luca.neri", "password": "Neri.Test.2026", "customerCode": "SIM001",
     "organization": "Velmora Simulator", "surName": "Neri", "givenName": "Luca",
     "email": "luca.neri@example.test", "mobileNumber": "+393330000002", "valid": "true", "status": "ACTIVE",
     "enabling": "true", "locked": "false",
     "token": {"type": "online", "device": "OTPSMS"},
     "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                     "signNumber": "0", "signMax": "-1", "tsaNumber": "0", "tsaMax": "100"}},
    {"userId": "marta.bianchi", "password": "Bianchi.Test.2026", "customerCode": "SIM001",
     "organization": "Velmora Simulator", "surName": "Bianchi", "givenName": "Marta",
     "email": "marta.bianchi@example.test", "mobileNumber": "", "valid": "true", "status": "ACTIVE",
     "enabling": "true", "locked": "false",
     "token": {"type": "online", "device": "OTPEMAIL"},
     "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                     "signNumber": "0", "signMax": "-1", "tsaNumber": "0", "tsaMax": "100"}},
    {"userId": "seal-velmora-es", "password": "Seal.Test.2026", "customerCode": "SIM001",
     "organization": "Velmora Simulator", "surName": "Seal", "givenName": "Velmora",
     "email": "seal@example.test", "mobileNumber": "", "valid": "true", "status": "ACTIVE",
     "enabling": "true", "locked": "false",
     "token": {"type": "offline", "device": "AUTO"},
     "permissions": {"timestamp": "enabled", "signNotAfter": "2099-12-31", "tsaNotAfter": "2099-12-31",
                     "signNumber": "0", "signMax": "-1", "tsaNumber": "0", "tsaMax": "100"}}
  ]
})");
}

// One signer of a default case, with one sign field on the document "d-1".
Json defaultSigner(const QString& actorId, const QString& givenName, const QString& surName,
                   const QString& phone, const QString& providerCode, const QString& providerKey,
                   const QString& order) {
    Json signer = Json::parse(R"({
      "role": "SIGNER", "status": "SENT",
      "authenticationRules": {"view": "", "essign": "OTPSMS", "eassign": "OTPEMAIL"},
      "signatureExtensions": {"timestamp": "NONE", "ltv": "NONE"},
      "identification": {"identificationMode": "", "provisioningMode": "", "signatureRV": "MANUAL",
                         "data": {"idtype": "", "idcode": "", "idnotafter": "", "tin": ""}},
      "notification": {"sending": "NONE", "remind": "NONE", "completition": "NONE", "discard": "NONE"},
      "fields": {"editable": "ADD", "approveFields": [],
        "signFields": [{"fieldUuid": "", "type": "SIGN", "documentId": "d-1", "status": "TODO",
          "optional": "false", "hidden": "false", "location": "Roma", "reason": "Approvato",
          "position": {"editable": "false", "name": "", "label": "", "tooltip": "", "tagName": "",
                       "tagType": "", "tagMode": "", "pageNumber": "1", "x": "72", "y": "600", "w": "200",
                       "h": "60"},
          "appearance": {"editable": "NONE", "layout": "TOP", "proportion": "", "imageType": "NAME",
                         "imageText": "", "imageFont": "nanum", "imageCustom": "", "text": "",
                         "textFont": "helvetica", "textSize": "", "dateFormat": "", "bgcolor": "NONE"}}]}
    })");
    signer["order"] = order.toStdString();
    // A reference into the signer, so the writes below change the signer itself. Everything about
    // the field follows from the order: for "2" the id is "f-2", the name "Signature2" and y is
    // 600 - 100 * (2 - 1) = 500, so two signers of one document never share a field id.
    Json& field = signer["fields"]["signFields"][0];
    field["fieldUuid"] = ("f-" + order).toStdString();
    field["position"]["name"] = ("Signature" + order).toStdString();
    // Signers after the first sign lower on the page.
    field["position"]["y"] = QString::number(600 - 100 * (order.toInt() - 1)).toStdString();
    const std::string email = (actorId + QStringLiteral("@example.test")).toStdString();
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    // The "id" in it is what the case's "currentId" is compared with and what
    // keepAuthenticationRules matches on.
    signer["profile"] = {{"instanceUuid", ""},
                         {"actorUuid", ""},
                         {"id", actorId.toStdString()},
                         {"givenName", givenName.toStdString()},
                         {"surName", surName.toStdString()},
                         {"email", email},
                         {"phoneNumber", phone.toStdString()}};
    signer["signatureProvider"] = {{"code", providerCode.toStdString()}, {"key", providerKey.toStdString()}};
    return signer;
}

// A document has two ids with different uses: sign fields and put-back files go by "documentId",
// while the file as first made is named by "clientId". documentBytes translates from the second to
// the first.
Json caseDocument(const char* documentId, const char* clientId, const char* name, const char* order) {
    return Json{{"documentId", documentId},
                {"clientId", clientId},
                {"mimeType", "application/pdf"},
                {"name", name},
                {"description", name},
                {"order", order},
                {"password", ""}};
}

// A case waiting for the signer `currentId` (status "SENT").
Json defaultCase(const QString& caseUuid, const QString& currentId, const Json& signers,
                 const Json& documents) {
    Json c = Json::object();
    c["caseUuid"] = caseUuid.toStdString();
    c["name"] = "Contratto di prova";
    c["description"] = "Simulated case";
    c["note"] = "";
    c["status"] = "SENT";
    c["owner"] = {{"instanceUuid", ""},  {"actorUuid", ""},    {"id", "owner@example.test"},
                  {"givenName", "Olga"}, {"surName", "Owner"}, {"email", "owner@example.test"},
                  {"phoneNumber", ""}};
    // The count is text like the other numbers and is taken from the list itself. "currentId" is a
    // signer's profile id; storeReturnedCase works it out anew each time the case is put back.
    c["recipients"] = {{"currentId", currentId.toStdString()},
                       {"recipientCount", std::to_string(signers.size())},
                       {"signers", signers}};
    c["documents"] = documents;
    return c;
}

// The signers of a case's recipients, or null.
const Json* signersOf(const Json& json) {
    // Each level is checked because a case put back may have any shape. The result points into the
    // given JSON, so it is good only while that value lives and its signers are not replaced.
    const auto recipients = json.find("recipients");
    if (recipients == json.end() || !recipients->is_object()) return nullptr;
    const auto signers = recipients->find("signers");
    return signers != recipients->end() && signers->is_array() ? &*signers : nullptr;
}

// Each signer of `returned` takes the authentication rules of the served signer with the same actor id
// and order (the same actor may sign a case twice); a signer the served case does not hold keeps none.
void keepAuthenticationRules(const Json& served, Json& returned) {
    // Points into the served case, which is only read here; null when that case has no list of
    // signers, and then each returned signer simply loses its rules.
    const Json* known = signersOf(served);
    // This check must come before the loop: there the [] operator would add a missing key to the
    // returned case, or throw on a value that is not an object.
    if (!signersOf(returned)) return;
    for (Json& signer : returned["recipients"]["signers"]) {
        if (!signer.is_object()) continue;
        const QString id = text(signer.value("profile", Json::object()), "id");
        const QString order = text(signer, "order");
        // Erased before the search, so rules that came with the returned case are gone even when
        // no served signer matches. Erasing an absent key does nothing.
        signer.erase("authenticationRules");
        if (!known) continue;
        // The id alone would not do: for an actor who signs as order "1" and again as "3", the
        // second entry would get the rules of the first. The first match on both id and order
        // wins.
        for (const Json& kept : *known)
            if (kept.is_object() && text(kept.value("profile", Json::object()), "id") == id &&
                text(kept, "order") == order && kept.contains("authenticationRules")) {
                signer["authenticationRules"] = kept["authenticationRules"];
                break;
            }
    }
}

}  // namespace

// Only the presence of platform.json decides whether defaults are written. Deleting just that file
// makes the default cases anew, overwriting edits to their case.json, but leaves their "returned"
// folders, which still take precedence in loadCase. The given state is kept by reference and must
// outlive this object.
CalvixState::CalvixState(SimulatorState& state)
    : _sim(state), _folder(state.folder() + QStringLiteral("/platform")) {
    if (!QFile::exists(_folder + QStringLiteral("/platform.json"))) writeDefaults();
    load();
}

// Writes platform.json and then one folder per default case. Existing files of the same names are
// replaced, so the constructor calls this only when platform.json is absent.
void CalvixState::writeDefaults() {
    writeFile(_folder + QStringLiteral("/platform.json"),
              QByteArray::fromStdString(defaultPlatform().dump(2)));
    Json giulia =
        defaultSigner(QStringLiteral("giulia.verdi"), QStringLiteral("Giulia"), QStringLiteral("Verdi"),
                      QStringLiteral("+393330000001"), QStringLiteral("QES"), QString(), QStringLiteral("1"));
    // Identification numbers that the program must send back but never log.
    giulia["identification"]["data"]["idcode"] = "AY7654321";
    giulia["identification"]["data"]["tin"] = "VRDGLI80A41H501K";
    const Json luca =
        defaultSigner(QStringLiteral("luca.neri"), QStringLiteral("Luca"), QStringLiteral("Neri"),
                      QStringLiteral("+393330000002"), QStringLiteral("ES"),
                      QStringLiteral("seal-velmora-es"), QStringLiteral("1"));
    // The same actor as above but with order "2", so that his field becomes "f-2" at y 500 and
    // does not clash with the first signer's "f-1" at y 600 on the same document.
    Json secondLuca =
        defaultSigner(QStringLiteral("luca.neri"), QStringLiteral("Luca"), QStringLiteral("Neri"),
                      QStringLiteral("+393330000002"), QStringLiteral("ES"),
                      QStringLiteral("seal-velmora-es"), QStringLiteral("2"));
    // Giulia Verdi with two fields on the first page of one document: one higher up on the left, one
    // lower down on the right.
    Json giuliaTwoFields = giulia;
    Json& fields = giuliaTwoFields["fields"]["signFields"];
    fields[0]["position"]["y"] = "380";
    // Copied after the first field's y is changed and then altered in id, name, x and y only;
    // document, size and status stay the same. Being 200 wide, the fields span x 72 to 272 and 320
    // to 520, so they do not overlap and both fit the 595 wide page.
    Json second = fields[0];
    second["fieldUuid"] = "f-1b";
    second["position"]["name"] = "Signature1b";
    second["position"]["x"] = "320";
    second["position"]["y"] = "540";
    fields.push_back(second);
    // The "documentId" must be "d-1", since the default sign fields all name that document.
    const Json oneDocument = Json::array({caseDocument("d-1", "doc-1", "contratto.pdf", "1")});
    // The two-signer case lists its documents out of order: "1", "10" and "2" in the text order.
    const Json threeDocuments = Json::array({caseDocument("d-2", "doc-2", "allegato-b.pdf", "2"),
                                             caseDocument("d-3", "doc-3", "allegato-c.pdf", "10"),
                                             caseDocument("d-1", "doc-1", "contratto.pdf", "1")});
    // Each row gives the case id twice, once for the folder and once inside the JSON, and the two
    // must agree. They must also match the "processId" values of the launch codes in
    // defaultPlatform.
    const struct {
        QString caseUuid;
        Json json;
    } cases[] = {
        {QStringLiteral("case-qes-1"),
         defaultCase(QStringLiteral("case-qes-1"), QStringLiteral("giulia.verdi"), Json::array({giulia}),
                     oneDocument)},
        {QStringLiteral("case-es-1"), defaultCase(QStringLiteral("case-es-1"), QStringLiteral("luca.neri"),
                                                  Json::array({luca}), oneDocument)},
        {QStringLiteral("case-two-1"),
         defaultCase(QStringLiteral("case-two-1"), QStringLiteral("giulia.verdi"),
                     Json::array({giulia, secondLuca}), threeDocuments)},
        {QStringLiteral("case-fields-1"),
         defaultCase(QStringLiteral("case-fields-1"), QStringLiteral("giulia.verdi"),
                     Json::array({giuliaTwoFields}), oneDocument)},
    };
    for (const auto& c : cases) {
        const QString dir = _folder + QStringLiteral("/cases/") + c.caseUuid;
        writeFile(dir + QStringLiteral("/case.json"), QByteArray::fromStdString(c.json.dump(2)));
        for (const auto& document : c.json["documents"]) {
            const QString clientId = text(document, "clientId");
            // For the first case this writes "cases/case-qes-1/documents/doc-1.pdf" with the text
            // "Simulated case case-qes-1 contratto.pdf". Case and document name in the text tell
            // apart PDFs that share a file name across cases.
            writeFile(
                dir + QStringLiteral("/documents/") + clientId + QStringLiteral(".pdf"),
                simplePdf(QStringLiteral("Simulated case %1 %2").arg(c.caseUuid, text(document, "name"))));
        }
    }
}

// Appends to the brand keys and accounts without clearing them, so it must run once per object, as
// the constructor does. Later edits to platform.json take effect at the next start, whereas cases
// are read from disk on each request for them.
void CalvixState::load() {
    const QByteArray bytes = readFile(_folder + QStringLiteral("/platform.json"));
    // Unlike loadCase, this parse throws on malformed or empty content, so a broken platform.json
    // stops the construction instead of starting with no accounts.
    _platform = Json::parse(bytes.constBegin(), bytes.constEnd());
    for (const auto& brand : _platform.value("brands", Json::array()))
        _brandKeys.emplace_back(text(brand, "tenant"), text(brand, "brand"));
    for (const auto& account : _platform.value("accounts", Json::array())) {
        PlatformAccount a{text(account, "userId"), text(account, "password"), account};
        // The password stays in its own field and leaves the JSON, because that JSON is what gets
        // answered to clients.
        a.json.erase("password");
        // Must come before the account is moved into the list below, since it still reads the user
        // id from it.
        _sim.ca().ensureSigner(
            {a.userId, text(account, "givenName"), text(account, "surName"), text(account, "email")});
        _accounts.push_back(std::move(a));
    }
}

// Tenant and brand must match exactly, including case. No value means the pair is unknown; a known
// pair without "conf" gives an empty object instead.
std::optional<Json> CalvixState::brand(const QString& tenant, const QString& brand) const {
    for (const auto& entry : _platform.value("brands", Json::array()))
        if (text(entry, "tenant") == tenant && text(entry, "brand") == brand)
            return entry.value("conf", Json::object());
    return std::nullopt;
}

// The code must match exactly, the tenant in any case: asked for "CALVIX", it finds "calvix" and
// returns the tenant as platform.json spells it. The lookup does not use the code up, so the same
// code can be looked up again.
std::optional<LaunchCode> CalvixState::launchCode(const QString& tenant, const QString& code) const {
    for (const auto& entry : _platform.value("launchCodes", Json::array()))
        if (text(entry, "code") == code && text(entry, "tenant").toLower() == tenant.toLower())
            return LaunchCode{code, text(entry, "tenant"), entry.value("info", Json::object())};
    return std::nullopt;
}

// The pointer stays good because the list of accounts grows only while loading. Changes made
// through it live in memory: no method of this class writes accounts back to platform.json.
PlatformAccount* CalvixState::account(const QString& userId) {
    for (auto& a : _accounts)
        if (a.userId == userId) return &a;
    return nullptr;
}

// An empty contact is refused inside the loop, because a missing number or address also reads as
// empty and would otherwise match the first account without one. When two accounts share a
// contact, the first in the file is returned.
PlatformAccount* CalvixState::accountByContact(const QString& mobileOrEmail) {
    for (auto& a : _accounts)
        if (!mobileOrEmail.isEmpty() &&
            (text(a.json, "mobileNumber") == mobileOrEmail || text(a.json, "email") == mobileOrEmail))
            return &a;
    return nullptr;
}

std::vector<std::pair<QString, std::vector<QString>>> CalvixState::caseIndex() const {
    std::vector<std::pair<QString, std::vector<QString>>> index;
    const QDir cases(_folder + QStringLiteral("/cases"));
    for (const QString& id : cases.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::vector<QString> documents;
        if (const auto json = loadCase(id))
            for (const auto& document : json->value("documents", Json::array()))
                if (document.is_object()) documents.push_back(text(document, "clientId"));
        // The folder name serves as the case id. A folder whose case cannot be read is still
        // listed, with no documents.
        index.emplace_back(id, std::move(documents));
    }
    return index;
}

std::optional<Json> CalvixState::loadCase(const QString& caseUuid) const {
    const QString dir = _folder + QStringLiteral("/cases/") + caseUuid;
    // The order of the two paths is the rule: the case as put back hides the one first made, and
    // removing it brings the first one back.
    for (const QString& path :
         {dir + QStringLiteral("/returned/case.json"), dir + QStringLiteral("/case.json")}) {
        const QByteArray bytes = readFile(path);
        if (bytes.isEmpty()) continue;
        // Parsed without exceptions: broken content gives a discarded value, which is not an
        // object, so the loop goes on to the next path. A damaged put-back case thus falls back to
        // the original.
        Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (json.is_object()) return json;
    }
    return std::nullopt;
}

// Finds the document's "documentId" through the case and looks for a put-back file of that name.
// For "doc-1" that is "returned/d-1.pdf", and failing that "documents/doc-1.pdf". With neither
// file the result is empty.
QByteArray CalvixState::documentBytes(const QString& caseUuid, const QString& clientId) const {
    const QString dir = _folder + QStringLiteral("/cases/") + caseUuid;
    if (const auto json = loadCase(caseUuid))
        for (const auto& document : json->value("documents", Json::array()))
            if (document.is_object() && text(document, "clientId") == clientId) {
                const QString documentId = text(document, "documentId");
                const QString returned =
                    dir + QStringLiteral("/returned/") + documentId + QStringLiteral(".pdf");
                // Without an id the path would end in "/.pdf", so such a document is served as
                // first made.
                if (!documentId.isEmpty() && QFile::exists(returned)) return readFile(returned);
            }
    return readFile(dir + QStringLiteral("/documents/") + clientId + QStringLiteral(".pdf"));
}

void CalvixState::storeReturnedCase(const QString& caseUuid, Json json) const {
    // Must be read before the write at the end: from then on loadCase returns the new case, and
    // the platform's own documents and rules would be lost. When no case is found, the new one is
    // stored without them.
    const auto served = loadCase(caseUuid);
    // The program puts the case back without its documents: the platform keeps its own list.
    if (served && served->contains("documents")) json["documents"] = (*served)["documents"];
    // Nor does it write the recipients' authentication rules: the platform keeps each recipient's own,
    // whatever a signer puts back, so the next signer gets his code as his rules say.
    if (served) keepAuthenticationRules(*served, json);
    // The platform moves the case on: the first signer by order who has not completed is current next.
    Json* recipients =
        json.contains("recipients") && json["recipients"].is_object() ? &json["recipients"] : nullptr;
    if (recipients && recipients->contains("signers") && (*recipients)["signers"].is_array()) {
        // Pointers are sorted instead of the signers themselves, so the list in the stored case
        // keeps the sequence it came in.
        std::vector<const Json*> signers;
        for (const auto& signer : (*recipients)["signers"])
            if (signer.is_object()) signers.push_back(&signer);
        // Orders are compared as numbers, since as text "10" would come before "2". A missing or
        // non-numeric order counts as 0 and goes first; the stable sort leaves signers with equal
        // orders as listed.
        std::stable_sort(signers.begin(), signers.end(), [](const Json* a, const Json* b) {
            return text(*a, "order").toInt() < text(*b, "order").toInt();
        });
        QString next;
        // In "case-two-1", once the signer of order "1" has completed, the loop passes over him
        // and stops at the signer of order "2". A signer without a status counts as not completed.
        for (const Json* signer : signers)
            if (text(*signer, "status").toUpper() != QLatin1String("COMPLETED")) {
                next = text(signer->value("profile", Json::object()), "id");
                break;
            }
        (*recipients)["currentId"] = next.toStdString();
        // An empty id is taken to mean that nobody is left, which also holds for an empty list of
        // signers. Each signer therefore needs a profile id, or a pending one would close the
        // case.
        if (next.isEmpty()) json["status"] = "COMPLETED";
    }
    // Written beside the original, never over it, so the case can be started afresh.
    writeFile(_folder + QStringLiteral("/cases/") + caseUuid + QStringLiteral("/returned/case.json"),
              QByteArray::fromStdString(json.dump(2)));
    // Comes after the write, which throws on failure, so the printed state is one that has been
    // stored.
    printCaseState(caseUuid, json);
}

void CalvixState::printCaseState(const QString& caseUuid, const Json& json) {
    // The documents' names by id, from the case as the platform keeps it.
    std::map<QString, QString> names;
    for (const auto& document : json.value("documents", Json::array()))
        if (document.is_object()) names[text(document, "documentId")] = text(document, "name");
    const Json recipients = json.value("recipients", Json::object());
    QString current = recipients.is_object() ? text(recipients, "currentId") : QString();
    // The dash keeps a last word on the line, so whoever splits it at spaces finds the same number
    // of words when no signer is current.
    if (current.isEmpty()) current = QStringLiteral("-");
    QString out = QStringLiteral("CASE %1 %2 current %3\n").arg(caseUuid, text(json, "status"), current);
    const Json* signers = signersOf(json);
    // Without a list of signers the loop runs over an empty array, and only the case line is
    // printed.
    for (const Json& signer : signers ? *signers : Json::array()) {
        if (!signer.is_object()) continue;
        int completed = 0;
        QStringList todo;
        const Json fields = signer.value("fields", Json::object());
        for (const auto& field :
             fields.is_object() ? fields.value("signFields", Json::array()) : Json::array()) {
            if (!field.is_object()) continue;
            // Only "COMPLETED", in any letter case, counts as done; another status or none puts
            // the field among those to do.
            if (text(field, "status").toUpper() == QLatin1String("COMPLETED")) {
                ++completed;
                continue;
            }
            const QString id = text(field, "documentId");
            // Looked up with count first, because [] would add an empty name for an unknown id. A
            // field naming a document that the case does not list shows "?" instead of a name.
            todo << id + QLatin1Char(' ') + (names.count(id) ? names[id] : QStringLiteral("?"));
        }
        out += QStringLiteral("CASE %1 SIGNER %2 %3 fields COMPLETED %4 TODO %5%6\n")
                   .arg(caseUuid, text(signer.value("profile", Json::object()), "id"), text(signer, "status"))
                   .arg(completed)
                   .arg(todo.size())
                   .arg(todo.isEmpty() ? QString() : QStringLiteral(": ") + todo.join(QStringLiteral(", ")));
    }
    // The lines of a case go out in one piece and are flushed at once, since output to a pipe or
    // file is buffered and a watching test would otherwise wait for it.
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The name given here must equal the document's "documentId", because documentBytes looks for the
// put-back file under that id. A second put-back replaces the first.
void CalvixState::storeReturnedDocument(const QString& caseUuid, const QString& docUuid,
                                        const QByteArray& bytes) const {
    writeFile(_folder + QStringLiteral("/cases/") + caseUuid + QStringLiteral("/returned/") + docUuid +
                  QStringLiteral(".pdf"),
              bytes);
}

std::pair<QString, QString> CalvixState::issueTokens(const QString& tenant, const QString& actorId,
                                                     const QString& processId) {
    const QString access = SimulatorState::randomId();
    const QString refreshToken = SimulatorState::randomId();
    // The grant remembers its refresh token, and the map below leads from that token back to the
    // grant. Both entries are made together so that refresh can find the grant again. The expiry
    // is kept in UTC, as grant compares it with UTC time.
    _grants[access] = {tenant, actorId, processId, refreshToken,
                       QDateTime::currentDateTimeUtc().addSecs(900)};
    _refresh[refreshToken] = access;
    return {access, refreshToken};
}

// Unknown and expired tokens both give null, but an expired grant stays in the map: refresh needs
// it to learn the tenant, actor and case. The pointer is good until refresh erases that grant.
const AccessGrant* CalvixState::grant(const QString& accessToken) const {
    const auto it = _grants.find(accessToken);
    if (it == _grants.end() || it->second.expiresAt < QDateTime::currentDateTimeUtc()) return nullptr;
    return &it->second;
}

std::optional<std::pair<QString, QString>> CalvixState::refresh(const QString& refreshToken) {
    const auto it = _refresh.find(refreshToken);
    if (it == _refresh.end()) return std::nullopt;
    // Looked up before the next line erases the entry that holds the access token.
    const auto old = _grants.find(it->second);
    // A refresh token works once: it is gone from here on, even if its grant turns out to be
    // missing. It has no expiry of its own.
    _refresh.erase(it);
    if (old == _grants.end()) return std::nullopt;
    // Copied because the erase below destroys the original, and its values are still needed for
    // the new pair. With the old grant erased, the old access token stops working at once, even if
    // its time was not up.
    const AccessGrant previous = old->second;
    _grants.erase(old);
    return issueTokens(previous.tenant, previous.actorId, previous.processId);
}

// Each call adds a token and leaves the signer's earlier ones valid; they last as long as this
// object, with no expiry.
QString CalvixState::issueSignatureToken(const QString& signerId) {
    const QString token = SimulatorState::randomId();
    _signatureTokens[token] = signerId;
    return token;
}

// The token must have been issued to this very signer; another signer's token fails just as an
// unknown one does. Checking does not use it up.
bool CalvixState::checkSignatureToken(const QString& signerId, const QString& token) const {
    const auto it = _signatureTokens.find(token);
    return it != _signatureTokens.end() && it->second == signerId;
}

// Declared with the simulator's state: codes the process platform delivers were made by its client.
const SentCode& SimulatorState::recordCode(const QString& userId, const QString& label, const QString& code,
                                           const QString& via) {
    SentCode sent{userId, label, code, randomId(), QDateTime::currentDateTimeUtc(), via};
    // A new code takes the place of the user's last one, so just the latest is kept. The returned
    // reference is to this slot, so a later code for the same user changes what it shows.
    auto& slot = _codes[userId] = sent;
    // A missing label prints as a dash, so the code is always the fifth word, as long as the other
    // values hold no spaces.
    const QString line = QStringLiteral("OTP %1 %2 %3 %4\n")
                             .arg(via, userId, label.isEmpty() ? QStringLiteral("-") : label, sent.code);
    std::fputs(line.toUtf8().constData(), stdout);
    // Flushed so that a test reading the output gets the code while the sign-in or signature is
    // still waiting for it.
    std::fflush(stdout);
    return slot;
}

}  // namespace velmora::sim
