// The process back-end service against a scripted platform: refusals turned into codes, the case
// documents one at a time in the text order of `order`, the channel of the one-time code, putting
// documents back, and contact data masked in its trace lines.
#include "process/services/process_service.h"

#include <gtest/gtest.h>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/platform/file_system.h"
#include "core/settings/environment_properties.h"
#include "core/utils/spare_buffer.h"
#include "model/documents/process/velmora_document.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/shared/store_service.h"
#include "process/documents/stack_service.h"
#include "support/fake_clock.h"
#include "support/raw_http_server.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using calvix::Json;
using process::ProcessService;
using process::SignerBean;
using process::VelmoraDocument;
using test::RawReply;
using test::RawRequest;

namespace {

// A refusal travels with status 200 too: `success` is false in the body. Tests built on this
// helper therefore exercise how the service reads the body, not how it treats an HTTP error
// status.
RawReply okAnswer(const Json& body) {
    return RawReply::json(200, "OK", QByteArray::fromStdString(body.dump()));
}

// What is kept of a CalvixException once it has been caught, so that a test can compare code and
// message after the coroutine has ended.
struct ProcessFailure {
    QString code;
    QString message;
};

// Runs the task to its end and gives back the CalvixException it threw as a value; an empty
// optional means the task finished without one. The task's own result is dropped, so a test that
// needs it calls `test::runTask` directly. Exceptions of other types are not caught here.
template <typename T>
std::optional<ProcessFailure> processFailureOf(QCoro::Task<T>&& task) {
    // The task is taken by value so that the coroutine's frame owns it while it is suspended. The
    // lambda captures nothing, so the frame does not depend on the closure staying alive.
    auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<ProcessFailure>> {
        try {
            co_await std::move(t);
        } catch (const CalvixException& e) {
            co_return ProcessFailure{e.code(), e.message()};
        }
        co_return std::nullopt;
    };
    return test::runTask(guarded(std::move(task)));
}

// Points the client at a local server and keeps what goes in and out: requests in
// `server.received`, log lines in `lines`. A test sets `reply`, calls the service, then compares
// both records with what it expects.
class ProcessServiceTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Tests search these formatted lines for the service's trace. The listener holds `this`,
        // so it must not be called once the fixture is gone.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.7"));
        // Has to be set before a test makes its first call, otherwise the request would not reach
        // the scripted server.
        calvixHost = server.base();
        // The disk-full test looks for English words in a translated message, so the language is
        // fixed here rather than taken from the machine.
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        // `reply` is looked up at each request, not when the handler is set, so a test can change
        // the answer between two calls. With no `reply`, each request gets a bare success.
        server.handler = [this](const RawRequest& r) {
            return reply ? reply(r) : okAnswer({{"success", true}});
        };
    }
    // The captured log goes to a file named after the test, before the base class tears the
    // services down. The path holds the test's name alone, so two tests of this fixture do not
    // overwrite each other's log.
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("process_service") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        ServicesTest::TearDown();
    }
    ProcessService& service() { return ProcessService::instance(); }
    // The request targets in the order they arrived. Comparing the whole list proves both the
    // order of the calls and that no other call was made.
    QStringList targets() const {
        QStringList list;
        for (const RawRequest& r : server.received) list << QString::fromLatin1(r.target);
        return list;
    }

    test::FakeClock clock;
    test::RawHttpServer server;
    // Often a lambda that captures a test's locals by reference, so those locals must live as long
    // as requests can still come.
    std::function<RawReply(const RawRequest&)> reply;
    QStringList lines;
};

// Without a code, or with "C.REST", the service gives "A.BRAND"; a code such as "B.GONE" passes
// through unchanged, and the message then speaks of the brand configuration instead of the brand.
TEST_F(ProcessServiceTest, BrandRefusalsBecomeCodes) {
    struct Case {
        Json answer;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {{{"success", false}, {"errorCode", "C.REST"}}, "A.BRAND", "Brand calvix/velmora invalid"},
        {{{"success", false}}, "A.BRAND", "Brand calvix/velmora invalid"},
        {{{"success", false}, {"errorCode", "B.GONE"}},
         "B.GONE",
         "Brand configuration calvix/velmora invalid"},
    };
    for (const Case& c : cases) {
        reply = [&c](const RawRequest&) { return okAnswer(c.answer); };
        const auto failure = processFailureOf(service().getBrandConf("calvix", "velmora"));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->message, c.message);
    }
    reply = [](const RawRequest&) {
        return okAnswer({{"success", true}, {"brand", {{"brandCode", "velmora"}}}});
    };
    EXPECT_EQ(test::runTask(service().getBrandConf("calvix", "velmora")).brandCode, "velmora");
    // Exactly one line: the three refusals before it must not have left a trace that reads as a
    // success.
    EXPECT_EQ(lines.filter("SRV.PROCESS.BRAND.GET|OK:velmora|MILLS:").size(), 1);

    // A tenant that cannot be a path segment is never sent.
    server.received.clear();
    // The slash in the tenant would change which path is requested. The caller sees the same
    // "A.BRAND" as for a refusal without a code, so it needs no separate handling for a bad name.
    const auto refused = processFailureOf(service().getBrandConf("../admin", "velmora"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, "A.BRAND");
    EXPECT_TRUE(server.received.isEmpty());
}

// The two calls report a refusal differently: the token call throws, while the case call returns
// normally and leaves the codes in the signer bean, where its caller has to look.
TEST_F(ProcessServiceTest, TokenAndCaseRefusals) {
    reply = [](const RawRequest&) { return okAnswer({{"success", false}}); };
    const auto token = processFailureOf(service().getOauth2Token("calvix", "LC-1"));
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->code, "A.OAUTH2");
    EXPECT_EQ(token->message, "Oauth2 token error");

    // A refused case marks the configuration invalid with the platform's codes, "A.PROCESS" standing in.
    struct Case {
        Json answer;
        QString code;
        QString subCode;
    };
    const Case cases[] = {{{{"success", false}, {"errorCode", "X"}, {"errorSubCode", "Y"}}, "X", "Y"},
                          {{{"success", false}}, "A.PROCESS", "A.PROCESS"}};
    for (const Case& c : cases) {
        // Without a fresh bean the codes of the first case could still be there and hide that the
        // second call set none.
        SignerBean::resetForTests();
        reply = [&c](const RawRequest&) { return okAnswer(c.answer); };
        // Run without `processFailureOf` on purpose: an exception here would not be turned into a
        // value, so the line also checks that a refused case does not throw.
        test::runTask(service().getProcess("case-1", "actor-1"));
        const process::ProcessConf& conf = SignerBean::instance().processConf;
        EXPECT_FALSE(conf.valid);
        EXPECT_EQ(conf.errorCode, c.code);
        EXPECT_EQ(conf.errorSubCode, c.subCode);
        // A refused case must not leave a half-filled process behind: the bean still counts as
        // empty.
        EXPECT_TRUE(SignerBean::instance().processBean().empty);
    }
}

// The values "2", "10" and "1" tell the two orders apart. Compared as text they give "1", "10",
// "2", so the documents come as c, b, a; compared as numbers they would come as c, a, b.
TEST_F(ProcessServiceTest, DocumentsComeOneAtATimeInTheTextOrderOfOrder) {
    Json caseJson = {
        {"caseUuid", "c-1"},
        {"documents",
         Json::array({{{"clientId", "a"}, {"documentId", "d-a"}, {"name", "a.pdf"}, {"order", "2"}},
                      {{"clientId", "b"}, {"documentId", "d-b"}, {"name", "b.pdf"}, {"order", "10"}},
                      {{"clientId", "c"}, {"documentId", "d-c"}, {"name", "c.pdf"}, {"order", "1"}}})}};
    // Empties the stack and loads the case into the signer bean, in the state `getDocuments`
    // starts from. `caseJson` is captured by reference, so a later change to it takes effect at
    // the next call of `load`.
    const auto load = [&] {
        process::StackService::resetForTests();
        SignerBean::instance().processBean().loaded(CalvixCase::fromJson(caseJson));
    };
    // The client id whose download is refused; while it is empty, every download succeeds.
    QString refuse;
    // Each download starts only after the one before it was added to the stack.
    QList<int> stackSizeAtRequest;
    reply = [&](const RawRequest& r) {
        // The stack is measured inside the server's handler, at the moment a request arrives.
        // Downloads running side by side would show the same size twice.
        stackSizeAtRequest << int(process::StackService::instance().documents.size());
        const QString target = QString::fromLatin1(r.target);
        if (!refuse.isEmpty() && target.contains("/document/" + refuse + "/"))
            return okAnswer({{"success", false}, {"errorCode", "D.LOCKED"}});
        // The name in this answer differs from the one in the case, so the later check of
        // `fileName` proves that the case's name is used.
        return okAnswer(
            {{"success", true}, {"document", {{"contentB64", "JVBERi0="}, {"name", "ignored.pdf"}}}});
    };
    load();
    EXPECT_EQ(test::runTask(service().getDocuments()), 3);
    EXPECT_EQ(targets(), QStringList({"/api/v2/documents/case/c-1/document/c/download",
                                      "/api/v2/documents/case/c-1/document/b/download",
                                      "/api/v2/documents/case/c-1/document/a/download"}));
    const auto& documents = process::StackService::instance().documents;
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0]->documentId, "d-c");
    EXPECT_EQ(documents[0]->fileName, "c.pdf");
    EXPECT_EQ(documents[2]->documentId, "d-a");
    // Zero documents at the first request, one at the second, two at the third: each was on the
    // stack before the next was asked for.
    EXPECT_EQ(stackSizeAtRequest, QList<int>({0, 1, 2}));
    EXPECT_FALSE(lines.filter("SRV.PROCESS.DOCS.GET|PROC:c-1|1|2|3|MILLS:").isEmpty());

    // A refusal stops the downloads with its code; the documents before it stay.
    server.received.clear();
    // In text order b is the second document. So c is downloaded and kept, b is asked for and
    // refused, and a is never asked for: two requests, one document on the stack.
    refuse = "b";
    load();
    const auto failure = processFailureOf(service().getDocuments());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, "D.LOCKED");
    EXPECT_EQ(failure->message, "Get document error");
    EXPECT_EQ(server.received.size(), 2);
    EXPECT_EQ(process::StackService::instance().documents.size(), 1u);

    // A case id that cannot be a path segment: nothing is sent.
    server.received.clear();
    // The slash would split the id into two path segments. The load ends with "A.DOCUMENT" before
    // the first request.
    caseJson["caseUuid"] = "c/1";
    load();
    EXPECT_EQ(processFailureOf(service().getDocuments())->code, "A.DOCUMENT");
    EXPECT_TRUE(server.received.isEmpty());
}

// A case of more documents than the bound fails before any download; one whose document content is not
// Base64 fails with that document's code. The log grows with the number of documents: the running count
// is a line of its own per document, not the whole trace again.
TEST_F(ProcessServiceTest, DocumentBoundUndecodableContentAndALinearTrace) {
    // Builds a case of the given size with ids d0, d1 and so on. The id also serves as `order`, so
    // in larger cases the text order applies: d10 comes before d2.
    const auto caseOf = [](int documents) {
        Json list = Json::array();
        for (int i = 0; i < documents; ++i) {
            const std::string id = "d" + std::to_string(i);
            list.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
        }
        return Json{{"caseUuid", "c-1"}, {"documents", list}};
    };
    const auto load = [](const Json& caseJson) {
        process::StackService::resetForTests();
        SignerBean::instance().processBean().loaded(CalvixCase::fromJson(caseJson));
    };
    QString broken;
    // `broken` names the one document whose content cannot be decoded. The slash on both sides of
    // the id keeps "d1" from also matching "d10".
    reply = [&](const RawRequest& r) {
        const bool bad =
            !broken.isEmpty() && QString::fromLatin1(r.target).contains("/document/" + broken + "/");
        return okAnswer(
            {{"success", true}, {"document", {{"contentB64", bad ? "%PDF-1.7 not Base64" : "JVBERi0="}}}});
    };

    // One document over the bound. The count is checked before anything is requested, so the
    // server sees nothing and the stack stays empty.
    load(caseOf(ProcessService::kMaxCaseDocuments + 1));
    const auto tooMany = processFailureOf(service().getDocuments());
    ASSERT_TRUE(tooMany.has_value());
    EXPECT_EQ(tooMany->code, "A.DOCUMENT.LIMIT");
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_TRUE(process::StackService::instance().documents.empty());

    // Drops the lines of the refused load, so that the count below covers this load alone.
    lines.clear();
    // Exactly the bound is still allowed, which together with the load above fixes the limit on
    // both sides.
    load(caseOf(ProcessService::kMaxCaseDocuments));
    EXPECT_EQ(test::runTask(service().getDocuments()), ProcessService::kMaxCaseDocuments);
    const QStringList progress = lines.filter("SRV.PROCESS.DOCS.GET|PROC:c-1|");
    EXPECT_EQ(progress.size(), ProcessService::kMaxCaseDocuments + 1);  // one per document, one at the end
    qsizetype longestProgress = 0;
    // The last line is left out because it lists every count and so grows with the case. The
    // others must stay short: if each repeated the trace so far, the late ones would pass 160
    // characters and the log would grow with the square of the count.
    for (const QString& line : progress.mid(0, progress.size() - 1))
        longestProgress = std::max(longestProgress, line.size());
    EXPECT_LT(longestProgress, 160) << progress.value(progress.size() - 2).toStdString();

    server.received.clear();
    broken = "d1";
    // d0 is added, d1 fails to decode and ends the load, d2 is never requested: two requests and
    // one document kept.
    load(caseOf(3));
    const auto undecodable = processFailureOf(service().getDocuments());
    ASSERT_TRUE(undecodable.has_value());
    EXPECT_EQ(undecodable->code, "A.DOCUMENT.CONTENT");
    EXPECT_EQ(server.received.size(), 2);
    EXPECT_EQ(process::StackService::instance().documents.size(), 1u);
}

// A download that carries no content (an empty or null text, no text, no document, no body at all) is
// refused with the content's code: nothing of it is added to the stack and no later document is asked for.
TEST_F(ProcessServiceTest, ADownloadWithoutContentIsRefused) {
    // Written as raw text because the last answer is an empty body, which no JSON value would
    // serialise to.
    const QByteArray answers[] = {
        R"({"success":true,"document":{"name":"x.pdf","contentB64":""}})",
        R"({"success":true,"document":{"name":"x.pdf","contentB64":null}})",
        R"({"success":true,"document":{"name":"x.pdf"}})",
        R"({"success":true})",
        "",
    };
    // No `documentId` is given, so the "d1" expected in the message is the client id. The second
    // document is there to show that the load stops after the first.
    const Json documents = Json::array({{{"clientId", "d1"}, {"name", "x.pdf"}, {"order", "1"}},
                                        {{"clientId", "d2"}, {"name", "y.pdf"}, {"order", "2"}}});
    for (const QByteArray& body : answers) {
        SCOPED_TRACE(body.toStdString());
        reply = [&](const RawRequest&) { return RawReply::json(200, "OK", body); };
        server.received.clear();
        process::StackService::resetForTests();
        SignerBean::instance().processBean().loaded(
            CalvixCase::fromJson({{"caseUuid", "c-1"}, {"documents", documents}}));
        const auto failure = processFailureOf(service().getDocuments());
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, "A.DOCUMENT.CONTENT");
        EXPECT_EQ(failure->message, "The content of document d1 is empty");
        EXPECT_TRUE(process::StackService::instance().documents.empty());
        // One request only: d2 was not asked for after d1 turned out to have no content.
        EXPECT_EQ(server.received.size(), 1);
    }
}

// Past the documents' memory budget each content goes to a file; when the disk holding those files is
// full, the load ends with "A.DOCUMENT.DISK" at the first document that cannot go there: only the one
// download that ran while its file was written comes after it, the memory held stays within the budget and
// one document, and the reason is the system's.
TEST_F(ProcessServiceTest, AFullDiskEndsTheLoadWithItsCodeAndBoundedMemory) {
    test::TempHome home;
    shared::StoreService::instance().init();
    // One MiB for each document, so the budget and the disk space below can be counted in whole
    // documents.
    constexpr qint64 kDocument = 1 << 20;
    // The header takes nine bytes and the filler the rest, which makes the content exactly
    // `kDocument` bytes long.
    const QByteArray pdf = "%PDF-1.7\n" + QByteArray(kDocument - 9, 'p');
    reply = [&](const RawRequest&) {
        return okAnswer({{"success", true}, {"document", {{"contentB64", pdf.toBase64().toStdString()}}}});
    };
    Json list = Json::array();
    for (int i = 0; i < 8; ++i) {
        const std::string id = "d" + std::to_string(i);
        list.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
    }
    SignerBean::instance().processBean().loaded(
        CalvixCase::fromJson({{"caseUuid", "c-1"}, {"documents", list}}));
    // Two documents in memory, room on the disk for one more.
    process::VelmoraDocument::setMemoryBudgetForTests(2 * kDocument);
    // Room for one and a half documents: d2 takes one MiB, and the half MiB left is too little for
    // d3.
    platform::setFileSystemLimitsForTests({.spaceLeft = kDocument + kDocument / 2});
    // Both limits are process-wide. A destructor puts them back even when a failed ASSERT leaves
    // the test early, so later tests do not run with a full disk or a small budget.
    struct Reset {
        ~Reset() {
            platform::setFileSystemLimitsForTests({});
            process::VelmoraDocument::setMemoryBudgetForTests(-1);
        }
    } reset;

    const auto full = processFailureOf(service().getDocuments());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->code, "A.DOCUMENT.DISK");
    // The message ends with the system's own text for ENOSPC, so the user is told the real reason
    // and not only the code.
    EXPECT_TRUE(full->message.endsWith(qt_error_string(ENOSPC))) << full->message.toStdString();
    // d0 and d1 in memory, d2 in its file, d3 finds no room while d4 downloads; d5 is never asked for.
    EXPECT_EQ(server.received.size(), 5);
    // Two documents fill the budget and at most one more may be in memory on top of it, hence
    // three.
    EXPECT_LE(process::VelmoraDocument::heldBytes(), 3 * kDocument);
    // A key that comes back unchanged would mean that the language has no text for this code.
    EXPECT_NE(LocaleService::translate("v3.error.A.DOCUMENT.DISK"), "v3.error.A.DOCUMENT.DISK");
    EXPECT_TRUE(LocaleService::translate("v3.error.A.DOCUMENT.DISK").contains("disk is full"));
}

// A document's text as a platform may write it, through the whole download (its length given, or in
// chunks of odd sizes): decoded as it arrives to the same bytes as the text reads, or refused with the
// content's code; past the documents' memory budget the bytes go to their file whole.
TEST_F(ProcessServiceTest, DocumentTextsDecodeToTheirBytesOrAreRefused) {
    QByteArray pdf = "%PDF-1.7\n";
    // The index steps by 7 and shifts by one more every 251 bytes, so neighbouring blocks differ
    // and a lost, doubled or swapped piece shows in the comparison. The 300000 bytes divide by
    // three, so the Base64 text is 400000 characters without padding.
    for (int i = 0; pdf.size() < 300000; ++i) pdf += char(i * 7 + i / 251);
    const QByteArray text = pdf.toBase64();
    // `QByteArray::replace` changes its object in place, so it works on a copy and `text` stays
    // intact for the other cases.
    const auto replaced = [&text](const QByteArray& what, const QByteArray& with) {
        return QByteArray(text).replace(what, with);
    };
    QByteArray lines;
    // The line break is written as a JSON escape, so the JSON itself is valid and the break
    // appears only in the decoded text. This local `lines` hides the fixture's log lines.
    for (qsizetype at = 0; at < text.size(); at += 76) lines += text.mid(at, 76) + "\\r\\n";
    struct Case {
        const char* name;
        QByteArray text;
        bool chunked;
        bool pastBudget;
        const char* code;  // "" when the bytes are `pdf`
    };
    // The accepted texts differ only in how JSON writes the same characters. The refused ones
    // break at different levels: line breaks, a character outside Base64, an escape JSON does not
    // know, and padding in the middle. Most faults sit well inside the text, so decoding has
    // already begun when they arrive.
    const Case cases[] = {
        {"plain", text, false, false, ""},
        {"plain, in chunks", text, true, false, ""},
        {"escaped slashes and \\u escapes", replaced("/", "\\/").replace("A", "\\u0041"), true, false, ""},
        {"past the memory budget", text, false, true, ""},
        {"past the memory budget, in chunks", replaced("/", "\\u002F"), true, true, ""},
        {"line breaks", lines, false, false, "A.DOCUMENT.CONTENT"},
        {"a surrogate pair", text.left(4000) + "\\uD83D\\uDE00" + text.mid(4000), true, false,
         "A.DOCUMENT.CONTENT"},
        {"a broken escape", text.left(100000) + "\\x" + text.mid(100000), false, false, "A.DOCUMENT.CONTENT"},
        {"broken Base64", text.left(200000) + "==" + text.mid(200000), true, false, "A.DOCUMENT.CONTENT"},
    };
    test::TempHome home;
    shared::StoreService::instance().init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a budget of 0 the content has to go to its file; -1 puts the usual budget back.
        VelmoraDocument::setMemoryBudgetForTests(c.pastBudget ? 0 : -1);
        // Joined as raw text so that the escapes reach the client exactly as written; a JSON
        // library would write them its own way.
        const QByteArray body =
            R"({"success":true,"document":{"name":"x.pdf","contentB64":")" + c.text + R"("}})";
        reply = [&](const RawRequest&) {
            if (!c.chunked) return RawReply::json(200, "OK", body);
            RawReply r;
            r.raw =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                "Connection: close\r\n\r\n";
            // The sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 9841, 9578 and so on, at most
            // 9973. Chunk borders therefore fall inside escapes and Base64 groups of four. The
            // size is never 0, which would end the body early, and `min` cuts the last chunk to
            // what is left.
            for (qsizetype at = 0, size = 1; at < body.size(); at += size, size = size * 3 % 9973 + 1)
                r.raw += QByteArray::number(std::min(size, body.size() - at), 16) + "\r\n" +
                         body.mid(at, size) + "\r\n";
            r.raw += "0\r\n\r\n";
            return r;
        };
        process::StackService::resetForTests();
        SignerBean::instance().processBean().loaded(CalvixCase::fromJson(
            {{"caseUuid", "c-1"},
             {"documents", Json::array({{{"clientId", "d1"}, {"name", "x.pdf"}, {"order", "1"}}})}}));
        const auto failure = processFailureOf(service().getDocuments());
        // An empty code means the text must decode; otherwise the load must fail with that code
        // and leave nothing on the stack.
        if (*c.code) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code, c.code);
            EXPECT_TRUE(process::StackService::instance().documents.empty());
            continue;
        }
        ASSERT_FALSE(failure.has_value()) << failure->code.toStdString();
        ASSERT_EQ(process::StackService::instance().documents.size(), 1u);
        VelmoraDocument& document = *process::StackService::instance().documents.front();
        EXPECT_EQ(document.contentInFile(), c.pastBudget);
        // `hold` stays in scope while `bytes` is read, since content that went to a file has to be
        // brought back into memory first.
        const auto hold = test::runTask(document.holdContent());
        ASSERT_TRUE(document.bytes.has_value());
        // Compared inside EXPECT_TRUE so that a failure does not print both contents of 300000
        // bytes.
        EXPECT_TRUE(*document.bytes == pdf);
    }
    VelmoraDocument::setMemoryBudgetForTests(-1);
    process::StackService::resetForTests();
}

// Documents past the memory budget, large enough for the memory of one put in its file to serve a later
// download: each keeps its own bytes (what one is decoded into is never another's still in use), in the
// case's order.
TEST_F(ProcessServiceTest, DocumentsPastTheBudgetEachKeepTheirOwnBytes) {
    std::vector<QByteArray> contents;
    for (int i = 0; i < 5; ++i) {
        QByteArray bytes = "%PDF-1.7 document " + QByteArray::number(i) + "\n";
        // Each document is filled with its own letter and is larger than the smallest spare
        // buffer. If one were decoded into memory another still used, the wrong letter would show.
        bytes.append(QByteArray(SpareBuffer::kMinBytes + 100000, char('a' + i)));
        contents.push_back(bytes);
    }
    reply = [&](const RawRequest& r) {
        const QByteArray target = r.target;
        // "/document/d" is 11 characters long, so the character after it is the document's number.
        // One digit is enough for five documents.
        const int i = target.mid(target.indexOf("/document/d") + 11, 1).toInt();
        return RawReply::json(
            200, "OK",
            R"({"success":true,"document":{"contentB64":")" + contents[size_t(i)].toBase64() + R"("}})");
    };
    Json list = Json::array();
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string id = "d" + std::to_string(i);
        list.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
    }
    test::TempHome home;
    shared::StoreService::instance().init();
    VelmoraDocument::setMemoryBudgetForTests(0);
    process::StackService::resetForTests();
    SignerBean::instance().processBean().loaded(
        CalvixCase::fromJson({{"caseUuid", "c-1"}, {"documents", list}}));
    EXPECT_EQ(test::runTask(service().getDocuments()), int(contents.size()));
    const auto& documents = process::StackService::instance().documents;
    ASSERT_EQ(documents.size(), contents.size());
    for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(documents[i]->documentId, QString::fromStdString("d" + std::to_string(i)));
        EXPECT_TRUE(documents[i]->contentInFile());
        const auto hold = test::runTask(documents[i]->holdContent());
        ASSERT_TRUE(documents[i]->bytes.has_value());
        EXPECT_TRUE(*documents[i]->bytes == contents[i]);
    }
    // No spare buffer may stay behind once the load and the reads are over; it would keep a large
    // block of memory for nothing.
    EXPECT_FALSE(SpareBuffer::holdsOne());
    VelmoraDocument::setMemoryBudgetForTests(-1);
    process::StackService::resetForTests();
}

// For QES the token's own device decides, for ES the `essign` rule, for EAS the `eassign` rule.
// SMS without a mobile number falls back to e-mail. When a code is sent the token becomes
// "online"; otherwise it becomes "offline", except for OSQES, which leaves device and type alone.
TEST_F(ProcessServiceTest, TheOneTimeCodeChannelFollowsProviderTokenAndRules) {
    struct Case {
        const char* name;
        const char* provider;
        const char* device;
        const char* essign;
        const char* eassign;
        bool mobile;
        QString path;  // "" when nothing is sent
        QString device2;
        QString type2;
    };
    const QString otp = "/api/v2/authentication/session/otp/send";
    const QString sms = "/api/v2/authentication/session/sms/send";
    const QString email = "/api/v2/authentication/session/email/send";
    const Case cases[] = {
        {"QES by SMS", "QES", "OTPSMS", "", "", true, otp, "OTPSMS", "online"},
        {"QES by app", "QES", "OATHMOBILE", "", "", true, "", "OATHMOBILE", "offline"},
        {"OSQES", "OSQES", "OATHMOBILE", "OTPSMS", "", true, "", "OATHMOBILE", "kept"},
        {"ES by SMS", "ES", "AUTO", "OTPSMS", "", true, sms, "OTPSMS", "online"},
        {"ES by SMS without mobile", "ES", "AUTO", "OTPSMS", "", false, email, "OTPEMAIL", "online"},
        {"EAS by e-mail", "EAS", "AUTO", "OTPSMS", "OTPEMAIL", true, email, "OTPEMAIL", "online"},
        {"ES without rule", "ES", "AUTO", "OATH", "", true, "", "", "offline"},
    };
    for (const Case& c : cases) {
        // A new bean for each case also forgets the SMS sent in the case before, which could
        // otherwise count as still valid and suppress the request.
        SignerBean::resetForTests();
        server.received.clear();
        SignerBean& bean = SignerBean::instance();
        bean.actorId = "actor-1";
        bean.email = "mario.rossi@example.test";
        if (c.mobile) bean.mobile = "+393331234567";
        bean.token.device = c.device;
        // A value the service does not set itself, so it shows whether the type was left
        // untouched.
        bean.token.type = "kept";
        bean.processConf.signerProvider.setCode(c.provider);
        bean.processConf.authenticationRules.essign = c.essign;
        bean.processConf.authenticationRules.eassign = c.eassign;
        reply = [](const RawRequest&) { return okAnswer({{"success", true}, {"uuid", "U-1"}}); };
        // An empty result means no error, and it comes back both when a code was sent and when
        // there was nothing to send; only the targets tell the two apart.
        EXPECT_EQ(test::runTask(service().sendOtp()), "") << c.name;
        EXPECT_EQ(targets(), c.path.isEmpty() ? QStringList() : QStringList{c.path}) << c.name;
        EXPECT_EQ(bean.token.device, c.device2) << c.name;
        EXPECT_EQ(bean.token.type, c.type2) << c.name;
    }
    // Contact data is masked in the service's trace.
    const QStringList traces = lines.filter("SRV.PROCESS.SEND.OTP ");
    ASSERT_FALSE(traces.isEmpty());
    for (const QString& line : traces) {
        EXPECT_FALSE(line.contains("mario.rossi")) << line.toStdString();
        EXPECT_FALSE(line.contains("1234567")) << line.toStdString();
    }
    // The eleven letters before the @ become two letters and nine stars, and the domain stays. The
    // number keeps its first five and last two characters.
    EXPECT_TRUE(traces.last().contains("|ma*********@example.test|+3933*****67"))
        << traces.last().toStdString();
}

TEST_F(ProcessServiceTest, AnSmsCodeStillValidIsNotSentAgainAndRefusalsGiveCodes) {
    SignerBean& bean = SignerBean::instance();
    bean.mobile = "+393331234567";
    bean.processConf.signerProvider.setCode("ES");
    bean.processConf.authenticationRules.essign = "OTPSMS";
    reply = [](const RawRequest&) { return okAnswer({{"success", true}, {"uuid", "U-1"}}); };
    EXPECT_EQ(test::runTask(service().sendOtp()), "");
    // At 119'000 the code is still valid, so the second call succeeds without a request. The
    // further 2'000 below bring the clock to 121'000, past the validity, and the next call sends
    // again.
    clock.advance(119'000);
    EXPECT_EQ(test::runTask(service().sendOtp()), "");
    EXPECT_EQ(server.received.size(), 1);
    EXPECT_EQ(lines.filter("|SMS.VALID|MILLS:").size(), 1);

    clock.advance(2'000);
    reply = [](const RawRequest&) { return okAnswer({{"success", false}}); };
    EXPECT_EQ(test::runTask(service().sendOtp()), "A.SMS");
    reply = [](const RawRequest&) { return okAnswer({{"success", false}, {"errorCode", "S.QUOTA"}}); };
    // Sent at once after the refusal before it: a refused send does not count as a valid code. A
    // code from the platform is passed on, while "A.SMS" stands in when there is none.
    EXPECT_EQ(test::runTask(service().sendOtp()), "S.QUOTA");
    EXPECT_EQ(server.received.size(), 3);
}

// The typed code stays the same throughout, so the result depends on provider and token type
// alone: true for QES and OSQES even when online, false for ES when online, true for ES when
// offline.
TEST_F(ProcessServiceTest, PrevalidationChecksOnlyOnlineCodesOfEsAndEas) {
    SignerBean& bean = SignerBean::instance();
    bean.typeOtp("000000");
    bean.token.type = "online";
    for (const char* provider : {"QES", "OSQES"}) {
        bean.processConf.signerProvider.setCode(provider);
        EXPECT_TRUE(service().prevalidationSession()) << provider;
    }
    bean.processConf.signerProvider.setCode("ES");
    EXPECT_FALSE(service().prevalidationSession());
    bean.token.type = "offline";
    EXPECT_TRUE(service().prevalidationSession());
}

// A refusal is an answer: the platform did not take the document. A put whose answer never came, or could
// not be read, is lost: whether the platform holds the document is not known.
TEST_F(ProcessServiceTest, PuttingDocumentsStopsAtTheFirstRefusal) {
    Oauth2Token token;
    token.accessToken = "AT";
    token.info = Oauth2Info{};
    // The spaces around the id are deliberate: the request must carry "case-1" without them.
    token.info->processId = " case-1 ";
    SignerBean::instance().processToken.setToken(token);
    std::vector<std::shared_ptr<process::VelmoraDocument>> documents;
    for (const char* id : {"d-1", "d-2", "d-3"}) {
        auto document = std::make_shared<process::VelmoraDocument>();
        document->documentId = id;
        document->bytes = QByteArray("%PDF-") + id;
        documents.push_back(document);
    }
    reply = [](const RawRequest& r) {
        const Json body = Json::parse(r.body.toStdString());
        // Refusing the second of three shows both sides of the stop: d-1 has been sent, d-3 must
        // not be.
        if (body["docUuid"] == "d-2") return okAnswer({{"success", false}, {"errorCode", "P.FULL"}});
        return okAnswer({{"success", true}});
    };
    const ProcessService::PutAnswer refused = test::runTask(service().putDocuments(documents));
    EXPECT_EQ(refused.code, "P.FULL");
    EXPECT_FALSE(refused.lost);
    ASSERT_EQ(server.received.size(), 2);
    const Json first = Json::parse(server.received[0].body.toStdString());
    EXPECT_EQ(first["caseUuid"], "case-1");
    EXPECT_EQ(first["content"], QByteArray("%PDF-d-1").toBase64().toStdString());

    server.received.clear();
    reply = [](const RawRequest&) { return okAnswer({{"success", true}}); };
    // A new call starts from the first document again, whatever an earlier call had already put,
    // so all three are sent.
    EXPECT_EQ(test::runTask(service().putDocuments(documents)).code, "");
    EXPECT_EQ(server.received.size(), 3);
    EXPECT_EQ(test::runTask(service().putProcess("{}")).code, "");

    // No answer read: what the platform holds is not known. An error status is the platform's answer: it
    // refused, and its status is told.
    const struct {
        const char* name;
        RawReply answer;
        QString code;
        bool lost;
        int status;
    } failed[] = {
        {"dropped", RawReply{.raw = {}, .drop = true}, "A.CALL", true, 0},
        {"unreadable", RawReply::json(200, "OK", "{\"success\": \"yes\"}"), "A.PUTDOC", true, 0},
        {"server error", RawReply::json(500, "Internal Server Error", "{}"), "A.CALL", false, 500},
        {"unavailable", RawReply::json(503, "Service Unavailable", ""), "A.CALL", false, 503},
    };
    for (const auto& c : failed) {
        SCOPED_TRACE(c.name);
        reply = [&c](const RawRequest&) { return c.answer; };
        const ProcessService::PutAnswer answer = test::runTask(service().putDocuments(documents));
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.lost, c.lost);
        EXPECT_EQ(answer.status, c.status);
        // Putting the case follows the same rule for `lost` and `status` as putting documents; its
        // code is not compared here.
        const ProcessService::PutAnswer caseAnswer = test::runTask(service().putProcess("{}"));
        EXPECT_EQ(caseAnswer.lost, c.lost);
        EXPECT_EQ(caseAnswer.status, c.status);
    }
}

}  // namespace
