// The case analysis: one small case per refusal code, the defaults filled into the fields, the acting
// recipient and what it copies into the signer bean, the role decision, and the case as it goes back.
#include <gtest/gtest.h>

#include <functional>

#include "model/process_platform/oauth2_token_response.h"
#include "model/signer/process/signer_bean.h"
#include "process/services/process_service.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using process::ProcessConf;
using process::ProcessService;
using process::SignerBean;
using Json = calvix::Json;

namespace {

// Runs small signing cases, built as JSON, through the case analysis and checks the resulting
// configuration, the loaded case and the signer bean. Each test changes a fresh valid case, or a
// list of signers put into it, and hands it to analyse, which sets role and actor on the bean,
// loads the case and analyses it. The analysis writes its defaults and the sorted signers into the
// loaded case, so tests read them back from there. The bean is a singleton, so values set on it
// carry over from one analysis to the next within a test.
Json signer(const std::string& id, const std::string& order, const std::string& provider = "QES") {
    return Json::parse(R"({
      "profile": {"id": ")" +
                       id + R"(", "givenName": "Given )" + id + R"(", "surName": "Sur )" + id +
                       R"(", "email": ")" + id + R"(@example.test", "phoneNumber": "+39333)" + order + R"("},
      "role": "SIGNER", "status": "SENT", "order": ")" +
                       order + R"(",
      "authenticationRules": {"view": "", "essign": "OTPSMS", "eassign": "OTPEMAIL"},
      "signatureProvider": {"code": ")" +
                       provider + R"(", "key": "key-)" + id + R"("},
      "fields": {"editable": "ADD", "signFields": [{"fieldUuid": "f-)" +
                       id + R"(", "type": "SIGN",
        "documentId": "d-1", "status": "TODO",
        "position": {"pageNumber": "1", "x": "72", "y": "600", "w": "200", "h": "60"},
        "appearance": {}}]}
    })");
}

// A valid case: two signers, "alice" (current, order 1) and "bob" (order 2).
Json baseCase() {
    // Built anew on each call, so a test can change its copy without touching another case.
    Json c = Json::object();
    c["caseUuid"] = "case-1";
    c["status"] = "SENT";
    c["owner"] = {{"id", "o"}, {"givenName", "O"}, {"surName", "Owner"}, {"email", "o@example.test"}};
    // currentId has to name the first signer still to sign, or the actor named there is refused as
    // not being the actual signer.
    c["recipients"] = {{"currentId", "alice"},
                       {"signers", Json::array({signer("alice", "1"), signer("bob", "2")})}};
    return c;
}

// Gives a reference into c, so changes land in the case itself. It is alice's only field, and the
// reference goes stale once the signers array is replaced.
Json& field0(Json& c) {
    return c["recipients"]["signers"][0]["fields"]["signFields"][0];
}

// The defaults of analyse fit the base case: alice acts, in the role SIGNER, and it is her turn.
class CaseAnalysisTest : public test::ServicesTest {
protected:
    // Loads the case, gives the token the role and the bean the actor, and analyses.
    ProcessConf analyse(const Json& json, const QString& role = QStringLiteral("SIGNER"),
                        const QString& actor = QStringLiteral("alice")) {
        SignerBean& bean = SignerBean::instance();
        Oauth2Token token;
        token.accessToken = QStringLiteral("t");
        token.info = Oauth2Info{};
        token.info->roleCode = role;
        bean.processToken.setToken(token);
        bean.actorId = actor;
        // Replaces the case of the previous call, so references taken through loaded() must not be
        // used after the next analyse.
        bean.processBean().loaded(CalvixCase::fromJson(json));
        return ProcessService::instance().analyzeProcess(bean.processBean());
    }
    // Needs a case on the bean: call it only after analyse, and not after the process bean was
    // reset.
    CalvixCase& loaded() { return *SignerBean::instance().processBean().calvixCase; }
};

// Each row breaks one rule of the valid case, or changes who acts, and names the code expected for
// it.
TEST_F(CaseAnalysisTest, EachRefusalHasItsCode) {
    using Change = std::function<void(Json&)>;
    struct Case {
        const char* code;
        // Changes the JSON before it is parsed, so a wrong value has to survive loading and be
        // refused by the analysis.
        Change change;
        QString role = QStringLiteral("SIGNER");
        QString actor = QStringLiteral("alice");
    };
    // The written return type matters: with plain auto the lambda would return a copy and the
    // change would be lost.
    const auto pos = [](Json& c) -> Json& { return field0(c)["position"]; };
    const auto app = [](Json& c) -> Json& { return field0(c)["appearance"]; };
    // Adds a valid tag, so that the value changed next is the only fault. The tag also selects
    // other codes: page "-2" gives PAGE.INVALID.3 with it and PAGE.INVALID.2 without.
    const auto placeholder = [pos](Json& c) {
        pos(c)["tagName"] = "<sign here>";
        pos(c)["tagType"] = "placeholder";
    };
    // The order rows show two codes. With two signers, "x", "0" and "3" are no usable order and
    // give ORDER.INVALID1, while a second "1" is a duplicate and gives ORDER.INVALID2.
    const Case cases[] = {
        {"UUID.INVALID", [](Json& c) { c["caseUuid"] = "case-uuid-invalid"; }},
        {"PROCESS.STATUS.INVALID", [](Json& c) { c["status"] = "ACTIVE"; }},
        {"OWNER.INVALID", [](Json& c) { c["owner"]["email"] = " "; }},
        {"SIGNERS.EMPTY", [](Json& c) { c["recipients"]["signers"] = Json::array(); }},
        {"RECIPIENTS.TOMUCH",
         [](Json& c) {
             // Eleven signers are one more than the ten accepted in EdgesThatPass. Alice is not
             // among them, so the count has to be judged before the actor is looked up.
             Json list = Json::array();
             for (int i = 1; i <= 11; ++i) list.push_back(signer("s" + std::to_string(i), std::to_string(i)));
             c["recipients"]["signers"] = list;
         }},
        {"PROFILE.INVALID", [](Json& c) { c["recipients"]["signers"][1]["profile"]["surName"] = ""; }},
        {"ROLE.ERROR", [](Json& c) { c["recipients"]["signers"][0]["role"] = "APPROVER"; }},
        {"STATUS.INVALID", [](Json& c) { c["recipients"]["signers"][0]["status"] = "SIGNED"; }},
        // A value holding the lists' separator is no list entry.
        {"STATUS.INVALID", [](Json& c) { c["recipients"]["signers"][0]["status"] = "SENT|REJECT"; }},
        {"ORDER.INVALID1", [](Json& c) { c["recipients"]["signers"][0]["order"] = "x"; }},
        {"ORDER.INVALID1", [](Json& c) { c["recipients"]["signers"][0]["order"] = "0"; }},
        {"ORDER.INVALID1", [](Json& c) { c["recipients"]["signers"][1]["order"] = "3"; }},
        {"ORDER.INVALID2", [](Json& c) { c["recipients"]["signers"][1]["order"] = "1"; }},
        {"PROVIDER.INVALID",
         [](Json& c) { c["recipients"]["signers"][1]["signatureProvider"]["code"] = "XES"; }},
        {"FIELD.TYPE.ERROR", [](Json& c) { field0(c)["type"] = "SIGNATURE"; }},
        {"FIELD.STATUS.ERROR", [](Json& c) { field0(c)["status"] = "DONE"; }},
        {"DOCUMENT.REF.EMPTY", [](Json& c) { field0(c)["documentId"] = " "; }},
        {"PLACEHOLDER.INVALID",
         [pos](Json& c) { pos(c)["tagName"] = "<>", pos(c)["tagType"] = "placeholder"; }},
        {"FIELDNAME.INVALID", [pos](Json& c) { pos(c)["tagName"] = "<Sig1", pos(c)["tagType"] = "field"; }},
        {"POS.EDIT.INVALID.2",
         [pos](Json& c) {
             // Without the editable flag the same empty placeholder "<>" gives
             // PLACEHOLDER.INVALID; the flag changes the code to the one named in this row.
             pos(c)["tagName"] = "<>", pos(c)["tagType"] = "placeholder", pos(c)["editable"] = "true";
         }},
        {"PAGE.INVALID.3", [pos, placeholder](Json& c) { placeholder(c), pos(c)["pageNumber"] = "-2"; }},
        {"POS.W.INVALID.2", [pos, placeholder](Json& c) { placeholder(c), pos(c)["w"] = "0"; }},
        {"POS.W.INVALID.2", [pos, placeholder](Json& c) { placeholder(c), pos(c)["h"] = "tall"; }},
        {"POS.EDIT.INVALID.1",
         [pos, placeholder](Json& c) { placeholder(c), pos(c)["w"] = "0", pos(c)["editable"] = "TRUE"; }},
        {"PAGE.INVALID.1", [pos](Json& c) { pos(c)["pageNumber"] = "one"; }},
        {"PAGE.INVALID.2", [pos](Json& c) { pos(c)["pageNumber"] = "-2"; }},
        {"POS.X.INVALID.1", [pos](Json& c) { pos(c)["x"] = "-1"; }},
        {"POS.Y.INVALID.1", [pos](Json& c) { pos(c)["y"] = "nan"; }},
        {"POS.W.INVALID.1", [pos](Json& c) { pos(c)["w"] = "-0.5"; }},
        {"POS.W.INVALID.1", [pos](Json& c) { pos(c)["h"] = "x"; }},
        {"APPEAR.EDIT.INVALID", [app](Json& c) { app(c)["editable"] = "SOME"; }},
        {"APPEAR.LAYOUT.INVALID", [app](Json& c) { app(c)["layout"] = "CENTER"; }},
        {"APPEAR.IMGTYPE.INVALID", [app](Json& c) { app(c)["imageType"] = "GIF"; }},
        {"APPEAR.IMG.INVALID", [app](Json& c) { app(c)["imageType"] = "PNG"; }},
        {"APPEAR.FONT.INVALID", [app](Json& c) { app(c)["imageFont"] = "comic"; }},
        {"APPEAR.FONT.INVALID", [app](Json& c) { app(c)["textFont"] = "nanum"; }},
        // The current recipient is not the first signer still to sign.
        {"ACTOR.NOT.ACTUAL.SIGNER", [](Json& c) { c["recipients"]["currentId"] = "bob"; }, "SIGNER", "bob"},
        {"SIGNAURE.PROVIDER.ERROR",
         [](Json& c) { c["recipients"]["signers"][0]["signatureProvider"]["code"] = "EAS+"; }},
        {"ACTOR.NOT.AUTHORIZED", [](Json&) {}, "SIGNER", "carol"},
        {"ROLE.INVALID.2", [](Json&) {}, "OWNER"},
    };
    for (const Case& c : cases) {
        // A fresh case for each row keeps one row's fault from hiding the next.
        Json json = baseCase();
        c.change(json);
        const ProcessConf conf = analyse(json, c.role, c.actor);
        EXPECT_FALSE(conf.valid) << c.code;
        EXPECT_EQ(conf.errorCode, c.code);
        EXPECT_EQ(conf.errorSubCode, "000") << c.code;
    }

    // Only the placeholder case of a refused answer has no recipients at all.
    analyse(baseCase());
    // Removed from the loaded case and analysed directly below, because analyse would load the
    // JSON again and bring the recipients back.
    loaded().recipients.reset();
    EXPECT_EQ(ProcessService::instance().analyzeProcess(SignerBean::instance().processBean()).errorCode,
              "RECIPIENTS.EMPTY");
    // Leaves the bean without a case, which the analysis has to answer with a code of its own.
    SignerBean::instance().processBean().reset();
    const ProcessConf empty = ProcessService::instance().analyzeProcess(SignerBean::instance().processBean());
    EXPECT_EQ(empty.errorCode, "PROCESS.EMPTY");
}

// Values just inside the limits, or of a kind the analysis does not check. Several are the
// counterparts of refused rows above: "PNG" without an image is refused, while "png" passes.
TEST_F(CaseAnalysisTest, EdgesThatPass) {
    using Change = std::function<void(Json&)>;
    const auto pos = [](Json& c) -> Json& { return field0(c)["position"]; };
    const std::pair<const char*, Change> cases[] = {
        {"ten signers",
         [](Json& c) {
             Json list = Json::array();
             // The first signer has to be alice, since currentId and the default actor both name
             // her; the others may have any id.
             for (int i = 1; i <= 10; ++i)
                 list.push_back(signer(i == 1 ? "alice" : "s" + std::to_string(i), std::to_string(i)));
             c["recipients"]["signers"] = list;
         }},
        {"role with blanks", [](Json& c) { c["recipients"]["signers"][0]["role"] = " signer "; }},
        {"no tag, no page",
         [pos](Json& c) {
             // Replaces the whole position, so the page number is gone as well. Without tag and
             // page, x "-5" and w "wide" pass, whereas x "-1" on page 1 gives POS.X.INVALID.1.
             pos(c) = {{"x", "-5"}, {"w", "wide"}};
         }},
        {"no tag, zero size", [pos](Json& c) { pos(c)["w"] = "0", pos(c)["h"] = "0"; }},
        {"placeholder without page",
         [pos](Json& c) {
             // A placeholder may leave out the page but needs a usable size: the width "0" is
             // refused in the test above.
             pos(c) = {{"tagName", "<s>"}, {"tagType", "placeholder"}, {"w", "10"}, {"h", "5"}};
         }},
        {"form field",
         [pos](Json& c) {
             // For a form field neither the missing size nor the negative x is an obstacle.
             pos(c) = {{"tagName", "Sig1"}, {"tagType", "field"}, {"x", "-1"}};
         }},
        {"lower-case png without image", [](Json& c) { field0(c)["appearance"]["imageType"] = "png"; }},
        {"blank field status", [](Json& c) { field0(c)["status"] = " "; }},
    };
    for (const auto& [name, change] : cases) {
        Json json = baseCase();
        change(json);
        const ProcessConf conf = analyse(json);
        EXPECT_TRUE(conf.valid) << name << ": " << conf.errorCode.toStdString();
    }
}

TEST_F(CaseAnalysisTest, FillsTheFieldDefaultsAndSetsTheTagFlags) {
    Json json = baseCase();
    // A recognised value keeps its spelling, so "TRUE" stays as it is, while "yes" is not
    // recognised and becomes "false".
    field0(json)["optional"] = "TRUE";
    field0(json)["hidden"] = "yes";
    // Mixes unusable and missing values: page "first" becomes empty, x "left" and the absent y
    // become "0", and editable "maybe" becomes "false". Width and height are valid because a
    // placeholder without a usable size would be refused.
    field0(json)["position"] = {{"tagName", "<sign>"},
                                {"tagType", "placeholder"},
                                {"pageNumber", "first"},
                                {"x", "left"},
                                {"w", "100"},
                                {"h", "30"},
                                {"editable", "maybe"}};
    // The second signer has a form field, so that each of the two flags is seen both set and
    // unset.
    json["recipients"]["signers"][1]["fields"]["signFields"][0]["position"] = {{"tagName", "Sig2"},
                                                                               {"tagType", "field"}};
    json["recipients"]["signers"][1]["fields"]["signFields"][0]["appearance"] = {{"bgcolor", "none"},
                                                                                 {"layout", "left"}};
    ASSERT_TRUE(analyse(json).valid);

    // Read from the loaded case and not from the JSON, which the analysis leaves untouched.
    const CalvixField& first = loaded().recipients->signers[0].fields.signFields[0];
    EXPECT_EQ(first.optional, "TRUE");
    EXPECT_EQ(first.hidden, "false");
    EXPECT_TRUE(first.position.isTag);
    EXPECT_FALSE(first.position.isField);
    EXPECT_EQ(first.position.pageNumber, "");
    EXPECT_EQ(first.position.x, "0");
    EXPECT_EQ(first.position.y, "0");
    EXPECT_EQ(first.position.editable, "false");
    const FieldAppearance& a = first.appearance;
    // The base case gives an empty appearance, so all six values are defaults. Comparing them as
    // one list shows every difference in one failure.
    EXPECT_EQ(QStringList({a.editable, a.layout, a.imageType, a.imageFont, a.textFont, a.bgcolor}),
              QStringList({"NONE", "TOP", "NAME", "arial", "arial", "NONE"}));

    const CalvixField& second = loaded().recipients->signers[1].fields.signFields[0];
    EXPECT_TRUE(second.position.isField);
    EXPECT_FALSE(second.position.isTag);
    // Checked but kept as given.
    EXPECT_EQ(second.appearance.layout, "left");
    // Unlike the layout, the background colour is rewritten: "none" goes in and "NONE" comes out.
    EXPECT_EQ(second.appearance.bgcolor, "NONE");
}

TEST_F(CaseAnalysisTest, TheActingSignerGetsTheSignerConfiguration) {
    Json json = baseCase();
    json["recipients"]["signers"][0]["authenticationRules"]["essign"] = "OTPEMAIL";
    // Blanks and lower case have to be tolerated here, as editableFields is expected to be true
    // below.
    json["recipients"]["signers"][0]["fields"]["editable"] = " all ";
    SignerBean& bean = SignerBean::instance();
    // A number set beforehand shows that the recipient's phone number replaces it.
    bean.mobile = QStringLiteral("+39000");
    const ProcessConf conf = analyse(json);
    ASSERT_TRUE(conf.valid) << conf.errorCode.toStdString();
    EXPECT_FALSE(conf.viewer);
    EXPECT_TRUE(conf.editableFields);
    EXPECT_TRUE(conf.fieldDrive);
    EXPECT_EQ(conf.signerProvider.type, ProviderType::qes);
    EXPECT_EQ(conf.signerProvider.key, "key-alice");
    EXPECT_EQ(conf.authenticationRules.essign, "OTPEMAIL");
    // Stops the test here if there is no recipient, since the next lines dereference it.
    ASSERT_TRUE(conf.actingRecipient.has_value());
    EXPECT_EQ(conf.actingRecipient->profile.id, "alice");
    EXPECT_EQ(conf.actingRecipient->fields.signFields.size(), 1u);
    EXPECT_EQ(bean.givenName, "Given alice");
    EXPECT_EQ(bean.surname, "Sur alice");
    EXPECT_EQ(bean.email, "alice@example.test");
    // The helper builds the phone number from "+39333" and the order, which is "1" for alice.
    EXPECT_EQ(bean.mobile, "+393331");

    // An empty phone number keeps the mobile number the bean had.
    json["recipients"]["signers"][0]["profile"]["phoneNumber"] = "";
    // Set again because the first analysis overwrote it with "+393331".
    bean.mobile = QStringLiteral("+39000");
    ASSERT_TRUE(analyse(json).valid);
    EXPECT_EQ(bean.mobile, "+39000");
}

TEST_F(CaseAnalysisTest, RoleDecision) {
    struct Case {
        const char* name;
        QString role;
        QString actor;
        bool viewer;
        bool signingPage;
    };
    // Bob may view because currentId names alice. If currentId names bob while alice has still to
    // sign, he is refused, and so is carol, who is no signer at all.
    const Case cases[] = {
        {"a signer whose turn it is not views", "SIGNER", "bob", true, true},
        {"a viewer", "VIEWER", "anyone", true, true},
        {"a designer", "DESIGNER", "anyone", false, false},
    };
    for (const Case& c : cases) {
        Json json = baseCase();
        // Alice's fields allow all edits, so editableFields being false below shows that her
        // permission is not handed to someone who is not signing.
        json["recipients"]["signers"][0]["fields"]["editable"] = "ALL";
        const ProcessConf conf = analyse(json, c.role, c.actor);
        EXPECT_TRUE(conf.valid) << c.name << ": " << conf.errorCode.toStdString();
        EXPECT_EQ(conf.viewer, c.viewer) << c.name;
        EXPECT_EQ(conf.signingPage, c.signingPage) << c.name;
        EXPECT_FALSE(conf.editableFields) << c.name;
        EXPECT_FALSE(conf.actingRecipient.has_value()) << c.name;
        EXPECT_EQ(conf.signerProvider.type, ProviderType::none) << c.name;
    }
}

TEST_F(CaseAnalysisTest, SignersAreSortedByTheirOrderNumber) {
    Json json = baseCase();
    Json list = Json::array();
    // Ten signers out of order, including a two-digit number: sorted as text, "10" would come
    // before "2".
    for (int i : {10, 2, 9, 1, 3, 4, 5, 6, 7, 8})
        list.push_back(signer(i == 1 ? "alice" : "s" + std::to_string(i), std::to_string(i)));
    json["recipients"]["signers"] = list;
    ASSERT_TRUE(analyse(json).valid);
    QStringList orders;
    // The loaded list itself has to be in the new order, not just a sorted copy.
    for (const Recipient& r : loaded().recipients->signers) orders << r.order;
    EXPECT_EQ(orders.join(','), "1,2,3,4,5,6,7,8,9,10");

    // Only the first signer still to sign counts: with alice done, bob is found.
    json = baseCase();
    // With alice completed, bob becomes the first signer still to sign. currentId and the actor
    // both have to move to him, or the case is refused.
    json["recipients"]["signers"][0]["status"] = "completed";
    json["recipients"]["currentId"] = "bob";
    const ProcessConf conf = analyse(json, QStringLiteral("SIGNER"), QStringLiteral("bob"));
    EXPECT_TRUE(conf.valid) << conf.errorCode.toStdString();
    ASSERT_TRUE(conf.actingRecipient.has_value());
    EXPECT_EQ(conf.actingRecipient->profile.id, "bob");
}

TEST_F(CaseAnalysisTest, TheAnalysedCaseGoesBackInTheCaseKeyOrder) {
    Json json = baseCase();
    // Given in another order than the one expected back, so the output cannot simply repeat the
    // input.
    field0(json)["position"] = {{"h", "60"}, {"w", "200"}, {"pageNumber", "1"}, {"x", "72"}, {"y", "600"}};
    ASSERT_TRUE(analyse(json).valid);
    const Json back = loaded().toJson();
    // Joins the keys in iteration order. The expected lists are not alphabetical, so Json has to
    // keep keys in the order they were inserted.
    const auto keys = [](const Json& object) {
        std::string joined;
        for (auto it = object.begin(); it != object.end(); ++it)
            joined += (joined.empty() ? "" : ",") + it.key();
        return joined;
    };
    // The base case sets no name, description or note, yet their keys are written all the same.
    EXPECT_EQ(keys(back), "caseUuid,name,description,note,status,owner,recipients");
    const Json& recipient = back["recipients"]["signers"][0];
    // The authenticationRules that came in with the signer are not among the keys going back.
    EXPECT_EQ(
        keys(recipient),
        "profile,role,status,order,signatureProvider,signatureExtensions,identification,notification,fields");
    const Json& field = recipient["fields"]["signFields"][0];
    EXPECT_EQ(keys(field),
              "fieldUuid,type,documentId,status,optional,hidden,location,reason,position,appearance");
    // Five keys went in and twelve come back, so the position is written in full even where
    // nothing was given.
    EXPECT_EQ(keys(field["position"]),
              "name,label,tooltip,tagName,tagType,tagMode,editable,pageNumber,x,y,w,h");
    // The filled-in defaults travel back.
    EXPECT_EQ(field["appearance"]["layout"], "TOP");
    EXPECT_EQ(field["position"]["editable"], "false");
    EXPECT_EQ(field["optional"], "false");
}

}  // namespace
