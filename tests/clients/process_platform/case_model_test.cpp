// The case model and the case and document answers: defaults, type errors, and the written key order.
#include <gtest/gtest.h>

#include "clients/process_platform/calvix_case_response.h"
#include "clients/process_platform/document_content_stream.h"
#include "support/test_env.h"

using namespace velmora;
using calvix::Json;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

Json fixture(const QString& name) {
    return Json::parse(test::readFile(test::fixturePath(QStringLiteral("calvix/") + name)).toStdString());
}

QString base64(const std::string& text) {
    return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}

// The answer read as the transport hands its body to the stream, in pieces of `piece` bytes.
CalvixContentResponse readStreamed(const QByteArray& body, qsizetype piece) {
    DocumentContentStream stream;
    stream.begin(body.size());
    for (qsizetype at = 0; at < body.size(); at += piece)
        stream.take(body.constData() + at, std::min(piece, body.size() - at));
    return CalvixContentResponse::fromStream(stream.heldBody(), true, stream);
}

}  // namespace

TEST(CaseModel, EmptyObjectReadsDefaultsAndWritesThePlatformForm) {
    const CalvixCase c = CalvixCase::fromJson(Json::object());
    EXPECT_EQ(c.status, "DRAFT");
    EXPECT_FALSE(c.owner.has_value());
    ASSERT_TRUE(c.recipients.has_value());
    EXPECT_TRUE(c.recipients->signers.empty());
    EXPECT_TRUE(c.documents.empty());
    EXPECT_EQ(c.toJson().dump(), R"({"caseUuid":"","name":"","description":"","note":"","status":"DRAFT",)"
                                 R"("recipients":{"currentId":"","recipientCount":"","signers":[]}})");
    // The placeholder case of an answer has no recipients and writes none.
    EXPECT_EQ(CalvixCase().toJson().dump(),
              R"({"caseUuid":"","name":"","description":"","note":"","status":"DRAFT"})");
}

TEST(CaseModel, FullCaseIsWrittenBackInKeyOrderWithoutDocumentsAndAuthenticationRules) {
    const CalvixCase c = CalvixCase::fromJson(fixture("case_full.json"));
    ASSERT_EQ(c.documents.size(), 2u);
    EXPECT_EQ(c.documents[0].contentB64, "JVBERi0=");
    EXPECT_EQ(c.documents[1].documentId, "");  // a null element reads as an empty document
    const Recipient& anna = c.recipients->signers.at(0);
    EXPECT_EQ(anna.status, "SENT");  // blank status
    EXPECT_EQ(anna.authenticationRules.essign, "OTPSMS");
    EXPECT_TRUE(anna.profile.valid());
    const Recipient& bruno = c.recipients->signers.at(1);
    EXPECT_EQ(bruno.role, "");  // an empty role stays empty; an absent one would read "SIGNER"
    EXPECT_EQ(bruno.authenticationRules.essign, "OTPEMAIL");
    EXPECT_FALSE(bruno.profile.valid());

    const std::string written = c.toJson().dump();
    const std::string golden = fixture("case_full_written.json").dump();
    EXPECT_EQ(written, golden);
    test::writeFile(test::testOutputDir("calvix_case") + "/case_full_written.json",
                    QByteArray::fromStdString(written));
}

TEST(CaseModel, RecipientRoleAndStatusDefaults) {
    const Recipient absent = Recipient::fromJson(parse(R"({"status": null})"));
    EXPECT_EQ(absent.role, "SIGNER");
    EXPECT_EQ(absent.status, "SENT");
    const Recipient set = Recipient::fromJson(parse(R"({"role": "", "status": "REJECT"})"));
    EXPECT_EQ(set.role, "");
    EXPECT_EQ(set.status, "REJECT");
}

TEST(CaseModel, WrongJsonTypesMakeTheWholeCaseUnreadable) {
    const char* cases[] = {
        R"({"name": 1})",
        R"({"status": true})",
        R"({"owner": "someone"})",
        R"({"recipients": []})",
        R"({"recipients": {"signers": {}}})",
        R"({"recipients": {"signers": [null]}})",
        R"({"recipients": {"signers": [{"order": 1}]}})",
        R"({"recipients": {"signers": [{"authenticationRules": "OTPSMS"}]}})",
        R"({"recipients": {"signers": [{"fields": {"signFields": [{"position": {"x": 10}}]}}]}})",
        R"({"documents": [1]})",
        R"({"documents": [{"documentUuid": 7}]})",
        R"({"documents": {}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CalvixCase::fromJson(parse(text)), wire::WireFormatError) << text;
    }
    // Recipient members built by the settings models fail with their own type error.
    EXPECT_ANY_THROW(
        CalvixCase::fromJson(parse(R"({"recipients": {"signers": [{"signatureProvider": {"code": 1}}]}})")));
}

TEST(CaseModel, FieldPositionParsesItsTextsLeniently) {
    FieldPosition p;
    p.pageNumber = "two";
    p.x = "10,5";
    p.y = "20";
    p.w = "";
    p.h = "40.5";
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.pageNo, 0);
    EXPECT_EQ(p.xPos, 0);
    EXPECT_EQ(p.yPos, 20);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 40.5);
    p.pageNumber = "3";
    p.isValid();
    EXPECT_EQ(p.pageNo, 3);
    p.pageNumber = "x";
    p.isValid();
    EXPECT_EQ(p.pageNo, 3);  // an unparsable page keeps the last value
}

TEST(CaseAnswer, ProcessB64WinsOverProcess) {
    Json answer = {{"success", true},
                   {"processB64", base64(R"({"caseUuid":"from-b64"})").toStdString()},
                   {"process", {{"caseUuid", "from-object"}}}};
    EXPECT_EQ(CalvixCaseResponse::fromJson(&answer).process.caseUuid, "from-b64");
    answer["processB64"] = "";
    EXPECT_EQ(CalvixCaseResponse::fromJson(&answer).process.caseUuid, "from-object");
    answer.erase("process");
    const auto placeholder = CalvixCaseResponse::fromJson(&answer);
    EXPECT_TRUE(placeholder.success);
    EXPECT_FALSE(placeholder.process.recipients.has_value());
}

TEST(CaseAnswer, UnreadableProcessB64) {
    const QString bad[] = {QStringLiteral("not base64!"), base64("[1]"), base64("{\"name\": 1}"),
                           QString::fromLatin1(QByteArray("\xff\xfe{}", 4).toBase64()), base64("{")};
    for (const QString& b64 : bad) {
        SCOPED_TRACE(b64.toStdString());
        Json answer = {{"success", true}, {"processB64", b64.toStdString()}};
        EXPECT_ANY_THROW(CalvixCaseResponse::fromJson(&answer));
    }
}

TEST(CaseAnswer, RefusedAnswerKeepsPlaceholderAndCodes) {
    Json answer = {{"success", false},
                   {"errorCode", "P01"},
                   {"errorSubCode", nullptr},
                   {"errorMessage", "no case"},
                   {"process", {{"caseUuid", "x"}}}};
    const auto r = CalvixCaseResponse::fromJson(&answer);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorCode, "P01");
    EXPECT_FALSE(r.errorSubCode.has_value());
    EXPECT_EQ(r.process.caseUuid, "");
}

TEST(BaseAnswer, SuccessRules) {
    EXPECT_TRUE(CalvixResponse::fromJson(nullptr).success);
    const Json noSuccess = {{"errorCode", nullptr}};
    EXPECT_FALSE(CalvixResponse::fromJson(&noSuccess).success);
    for (const char* text :
         {R"({"success": "true"})", R"({"success": true, "errorCode": 5})",
          R"({"success": true, "elapsed": 1.5})", R"({"success": true, "errorSubMessage": {}})"}) {
        SCOPED_TRACE(text);
        const Json j = parse(text);
        EXPECT_ANY_THROW(CalvixResponse::fromJson(&j));
    }
}

TEST(DocumentAnswer, SuccessWithoutDocumentOrWithoutBody) {
    const Json noDocument = {{"success", true}};
    const auto r = CalvixContentResponse::fromJson(&noDocument);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.document.contentB64, "");
    EXPECT_TRUE(CalvixContentResponse::fromJson(nullptr).success);
}

// A download answer read from its whole body, and read as it arrives (the stream fed in pieces of one
// byte, of seven and whole): the document's text decoded where it lies (escaped slashes and "\u00xx"
// escapes as JSON reads them, blanks around the colon), the rest read as the answer's model. A text that
// is not strict Base64 (a line break, a surrogate pair, a broken escape, bad padding) gives no content; a
// text that is not the document's own (another object's key of that name, a key given twice) is read as
// the whole answer reads it, and a body that is not JSON is refused, whichever text breaks it.
TEST(DocumentAnswer, ReadFromItsBodyOrAsItArrivesTheTextIsDecodedInPlace) {
    const QByteArray pdf = "%PDF-1.7 \xff\xfe binary?>>";
    const QByteArray text = pdf.toBase64();
    QByteArray escaped = text;
    escaped.replace("/", "\\/");
    const QByteArray unicode = "\\u00" + QByteArray::number(int(text[0]), 16) + text.mid(1);
    const auto withText = [](const QByteArray& content) {
        return R"({"success":true,"document":{"contentB64":")" + content + R"("}})";
    };
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QByteArray> content;
        QString documentName;
    };
    const Case cases[] = {
        {"plain", R"({"success":true,"document":{"name":"a.pdf","contentB64":")" + text + R"("}})", pdf,
         "a.pdf"},
        {"escaped slashes and blanks",
         "{\n  \"success\" : true,\n  \"document\" : {\"contentB64\" : \"" + escaped +
             "\", \"name\": \"b\"}\n}",
         pdf, "b"},
        {"unicode escape", withText(unicode), pdf, ""},
        {"not Base64", withText("%PDF-1.7 not Base64"), std::nullopt, ""},
        {"a newline escape", withText("QUJD\\nREVG"), std::nullopt, ""},
        {"escaped line breaks every few characters", withText("QUJD\\r\\nREVG\\r\\n"), std::nullopt, ""},
        {"a surrogate pair", withText("QUJD\\uD83D\\uDE00"), std::nullopt, ""},
        {"a broken escape", withText("QUJD\\xREVG"), std::nullopt, ""},
        {"broken padding", withText("QUJDRA=REVG"), std::nullopt, ""},
        {"another key first",
         R"({"success":true,"other":{"contentB64":"QUJD"},"document":{"contentB64":")" + text + R"("}})", pdf,
         ""},
        {"a decoy before an empty text",
         R"({"success":true,"other":{"contentB64":"QUJD"},"document":{"contentB64":""}})", QByteArray(), ""},
        {"a decoy that is not Base64",
         R"({"success":true,"other":{"contentB64":"a b \u00e9"},"document":{"contentB64":")" + text +
             R"("}})",
         pdf, ""},
        {"a key written with an escape",
         R"({"success":true,"document":{"content\u0042\u0036\u0034":")" + text + R"("}})", pdf, ""},
        {"the key twice",
         R"({"success":true,"document":{"contentB64":"QUJD","contentB64":")" + text + R"("}})", pdf, ""},
        {"a key of that name with no text",
         R"({"success":true,"contentB64":null,"document":{"contentB64":")" + text + R"("}})", pdf, ""},
        {"no text", R"({"success":true,"document":{"name":"c"}})", QByteArray(), "c"},
        {"no data", "", QByteArray(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CalvixContentResponse r = CalvixContentResponse::fromBody(c.body, true);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.content, c.content);
        EXPECT_EQ(r.document.name, c.documentName);
        EXPECT_TRUE(r.document.contentB64.isEmpty());
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), c.body.size()}) {
            SCOPED_TRACE(piece);
            const CalvixContentResponse streamed = readStreamed(c.body, piece);
            EXPECT_TRUE(streamed.success);
            EXPECT_EQ(streamed.content, c.content);
            EXPECT_EQ(streamed.document.name, c.documentName);
            EXPECT_TRUE(streamed.document.contentB64.isEmpty());
        }
    }
    // A refused answer carries its codes and no content; a body that is not JSON (cut, or with a decoy
    // text that is no JSON string before the document's), or no body where data is needed, is a format
    // error.
    const QByteArray refusedBody =
        R"({"success":false,"errorCode":"D.LOCKED","document":{"contentB64":"QUJD"}})";
    for (const CalvixContentResponse& refused :
         {CalvixContentResponse::fromBody(refusedBody, true), readStreamed(refusedBody, 5)}) {
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.errorCode, "D.LOCKED");
        EXPECT_FALSE(refused.content.has_value());
    }
    for (const QByteArray& broken :
         {QByteArray(R"({"success":true,"document":{"contentB64":"QUJD")"),
          QByteArray(R"({"success":true,"other":{"contentB64":"QU\x"},"document":{"contentB64":"QUJD"}})"),
          QByteArray(
              R"({"success":true,"other":{"contentB64":"\uD83D"},"document":{"contentB64":"QUJD"}})")}) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_ANY_THROW(CalvixContentResponse::fromBody(broken, true));
        EXPECT_ANY_THROW(readStreamed(broken, 3));
    }
    EXPECT_ANY_THROW(CalvixContentResponse::fromBody("", false));
}
