// The found-signature model of both interfaces: verdict letters, trust-chain elements, the status-cache
// lookups (by serial and signer key), and the records the analyses fill.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/logging/logger.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "signatures/cms/pkcs7.h"
#include "signatures/signature_test_support.h"
#include "support/service_reset.h"

namespace velmora::test {
namespace {

using Json = nlohmann::ordered_json;

// Three answers are checked for one certificate entry: checkReliability and checkValidity are
// called with the entry alone, while checkResult is expected to weigh the two flags as well. A
// change to one letter table therefore has to be checked against the rows where several conditions
// hold at once, since those fix the precedence.
TEST(SignatureVerification, LettersFollowTheStatusTables) {
    struct Case {
        const char* status;
        const char* revocation;
        // Matters only beside REVOKED: with GOOD, the reason "whatever" gives the same letters as
        // an empty one.
        const char* reason;
        const char* validity;
        bool verified;
        bool integrity;
        // Expected true exactly in the rows with PASSED and GOOD; an INVALID validity does not
        // lower it, it changes the two letters instead.
        bool reliable;
        const char* validityLetter;
        const char* result;
    };
    // The order of the checks shows in the mixed rows. Unverified beats lost integrity: both flags
    // false give "NV", integrity alone false gives "F". INVALID beats a revocation: superseded
    // with INVALID gives "E", with VALID "U". The revocation letters need PASSED: keyCompromise
    // gives "C" there but "U" under FAILED.
    const Case cases[] = {
        // status not obtained: the empty entry
        {"", "", "", "", true, true, false, "U", "F"},
        {"", "", "", "", false, false, false, "U", "NV"},
        {"PASSED", "GOOD", "", "VALID", true, true, true, "S", "S"},
        {"PASSED", "GOOD", "whatever", "VALID", true, true, true, "S", "S"},
        {"PASSED", "GOOD", "", "VALID", true, false, true, "S", "F"},
        {"PASSED", "GOOD", "", "VALID", false, true, true, "S", "NV"},
        {"PASSED", "GOOD", "", "INVALID", true, true, true, "E", "U"},
        {"PASSED", "GOOD", "", "", true, true, true, "U", "NV"},
        {"PASSED", "REVOKED", "aACompromise", "VALID", true, true, false, "C", "F"},
        {"PASSED", "REVOKED", "keyCompromise", "", true, true, false, "C", "F"},
        {"PASSED", "REVOKED", "certificateHold", "VALID", true, true, false, "H", "F"},
        {"PASSED", "REVOKED", "superseded", "INVALID", true, true, false, "E", "F"},
        {"PASSED", "REVOKED", "superseded", "VALID", true, true, false, "U", "F"},
        {"FAILED", "GOOD", "", "INVALID", true, true, false, "E", "F"},
        {"FAILED", "REVOKED", "keyCompromise", "", true, true, false, "U", "F"},
        {"INDETERMINATE", "", "", "", true, true, false, "U", "F"},
    };
    for (const Case& c : cases) {
        // Several rows share all four texts and differ just in the flags, so the flags belong in
        // the trace; without them a failure could not be tied to its row.
        SCOPED_TRACE(std::string(c.status) + "/" + c.revocation + "/" + c.reason + "/" + c.validity +
                     " verified=" + std::to_string(c.verified) + " integrity=" + std::to_string(c.integrity));
        CertChainBase cert;
        cert.status = QLatin1String(c.status);
        cert.revocation = QLatin1String(c.revocation);
        cert.revocationReason = QLatin1String(c.reason);
        cert.validity = QLatin1String(c.validity);
        // Filled by position, verified first and then integrity. Both are bool, so swapping them
        // would still compile and would show up only in the result letters.
        const SignatureVerification verification{c.verified, c.integrity};
        EXPECT_EQ(verification.checkReliability(cert), c.reliable);
        EXPECT_EQ(verification.checkValidity(cert), QLatin1String(c.validityLetter));
        EXPECT_EQ(verification.checkResult(cert), QLatin1String(c.result));
    }
}

TEST(CertChain, ReadsTheKeysEachInterfaceHolds) {
    // One element carries the keys of both interfaces, so each reader also meets keys that the
    // checks on the other one use. It includes a JSON null and an empty string, which have to be
    // accepted as well.
    const Json element = Json::parse(R"({
        "status": "PASSED", "statusDetail": "ok", "serialNumber": "123", "subjectSerialNumber": "TINIT-X",
        "commonName": "Mario Rossi", "givenName": "Mario", "surName": "Rossi", "country": "IT", "keyUsages": "nonRepudiation",
        "subjectDN": "CN=Mario Rossi", "certDateFrom": 1704067200000, "certDateTo": 2398204799000,
        "notAfter": "2045-12-31", "notBefore": "2024-01-01", "revocation": "GOOD", "revocationReason": null,
        "revocationDate": "", "validity": "VALID", "issuerDN": "CN=Intermediate", "issuerSN": "9"})");
    const standalone::CertChain s = standalone::CertChain::fromJson(element);
    EXPECT_EQ(s.status, QStringLiteral("PASSED"));
    EXPECT_EQ(s.serialNumber, QStringLiteral("123"));
    EXPECT_EQ(s.givenName, QStringLiteral("Mario"));
    EXPECT_EQ(s.revocation, QStringLiteral("GOOD"));
    // A JSON null under a known key is no type error: it reads like missing text, unlike the wrong
    // types further down.
    EXPECT_EQ(s.revocationReason, QString());
    EXPECT_EQ(s.validity, QStringLiteral("VALID"));
    EXPECT_EQ(s.notAfter, QStringLiteral("2045-12-31"));
    EXPECT_EQ(s.issuerSN, QStringLiteral("9"));
    const process::CertChain p = process::CertChain::fromJson(element);
    EXPECT_EQ(p.subjectSerialNumber, QStringLiteral("TINIT-X"));
    EXPECT_EQ(p.subjectDN, QStringLiteral("CN=Mario Rossi"));
    EXPECT_EQ(p.commonName, QStringLiteral("Mario Rossi"));

    // A JSON null and an empty object both give an empty entry. Absence then shows in two ways, as
    // empty text in status but as an optional without a value in serialNumber and commonName, so
    // callers have to test for each accordingly.
    const standalone::CertChain empty = standalone::CertChain::fromJson(Json());
    EXPECT_EQ(empty.status, QString());
    EXPECT_FALSE(empty.serialNumber.has_value());
    EXPECT_FALSE(process::CertChain::fromJson(Json::object()).commonName.has_value());

    // A key of the wrong type makes the element, and so the answer, unreadable (read-only keys too).
    for (const char* bad : {R"({"certDateFrom": "2024"})", R"({"status": 1})", R"({"country": true})",
                            R"({"certDateTo": 1.5})", R"({"issuerSN": 9})", "[]"}) {
        // The fraction 1.5 is refused rather than cut to 1, which is what nlohmann's own
        // conversion to an integer would do. An array is refused too, although null and an empty
        // object are accepted above.
        EXPECT_THROW(standalone::CertChain::fromJson(Json::parse(bad)), Json::type_error) << bad;
        EXPECT_THROW(process::CertChain::fromJson(Json::parse(bad)), Json::type_error) << bad;
    }
}

// Builds one chain element for either interface. A nullptr leaves the name field as the default
// constructor made it, while "" stores an empty text; the lookup tests use both, because the name
// rules have to treat them alike.
template <typename Twin>
typename Twin::Chain entry(const char* serial, const char* givenName, const char* surName,
                           const char* commonName) {
    typename Twin::Chain chain;
    chain.status = QStringLiteral("PASSED");
    chain.serialNumber = QLatin1String(serial);
    if (givenName != nullptr) chain.givenName = QString::fromUtf8(givenName);
    if (surName != nullptr) chain.surName = QString::fromUtf8(surName);
    if (commonName != nullptr) chain.commonName = QString::fromUtf8(commonName);
    return chain;
}

// Binds the four types of one interface under common names, so that the typed tests below run the
// same body against both. A test that needs a further type needs the alias in both structs.
struct StandaloneTwin {
    using Chain = standalone::CertChain;
    using Cert = standalone::Cert;
    using Row = standalone::DocumentSignature;
    using Store = standalone::DocumentsSignatures;
};
struct ProcessTwin {
    using Chain = process::CertChain;
    using Cert = process::Cert;
    using Row = process::DocumentSignature;
    using Store = process::DocumentsSignatures;
};

// Puts entries into the status cache and makes rows that look themselves up in it. The stores are
// reached through instance() and outlive a single test, so the counts checked below hold only if
// each test starts with empty stores.
template <typename Twin>
class FoundSignatureLookup : public test::ServicesTest {
protected:
    // Appends directly to the cache, in call order and without a check for duplicates. That lets a
    // test hold several entries of one serial, which the lookups have to tell apart.
    static void cache(const char* serial, std::vector<typename Twin::Chain> chain,
                      const char* signerKey = "") {
        Twin::Store::instance().certs.push_back(
            typename Twin::Cert{QLatin1String(serial), std::move(chain), QLatin1String(signerKey)});
    }
    // The row is not added to the store's documents: a lookup needs just its serial and signer
    // key, and reads the certificates from the store of its own interface.
    static typename Twin::Row row(const char* serial, const char* signerKey = "") {
        typename Twin::Row r;
        r.serial = QLatin1String(serial);
        r.signerKey = QLatin1String(signerKey);
        return r;
    }
};
using Twins = ::testing::Types<StandaloneTwin, ProcessTwin>;
TYPED_TEST_SUITE(FoundSignatureLookup, Twins);

// The fixture is a base class that depends on the type parameter, so its helpers are found only
// through this->; an unqualified call would not compile.
TYPED_TEST(FoundSignatureLookup, FindsTheSignerEntryOfTheRow) {
    // No entry: the empty entry and no name.
    EXPECT_EQ(this->row("123").getCert().status, QString());
    // A miss is reported by an empty entry, not by an exception, so a caller recognises it by the
    // missing serial number.
    EXPECT_FALSE(this->row("123").getCert().serialNumber.has_value());
    EXPECT_EQ(this->row("123").getSignerName(), QString());

    // A cache entry of the serial without a matching chain entry is passed over.
    this->cache("123", {entry<TypeParam>("999", "Issuer", "Ca", nullptr)});
    // The issuer's element stands before the signer's here, so taking the first element of the
    // chain would name "Intermediate". The signer is the element whose serial number equals that
    // of the row.
    this->cache("123", {entry<TypeParam>("999", nullptr, nullptr, "Intermediate"),
                        entry<TypeParam>("123", "Mario", "Rossi", "M. Rossi")});
    this->cache("124", {entry<TypeParam>("124", "Anna", "Bianchi", nullptr)});
    EXPECT_EQ(this->row("123").getCert().givenName, QStringLiteral("Mario"));
    EXPECT_EQ(this->row("123").getSignerName(), QStringLiteral("Mario Rossi"));
    EXPECT_EQ(this->row("124").getSignerName(), QStringLiteral("Anna Bianchi"));
    EXPECT_EQ(this->row("125").getSignerName(), QString());
}

// Given name and surname count only as a pair; if either is missing or empty, the common name is
// taken, and if that is missing too the name is empty.
TYPED_TEST(FoundSignatureLookup, NamesTheSignerFromGivenNameAndSurnameOrCommonName) {
    this->cache("1", {entry<TypeParam>("1", "Mario", "", "Common Name")});
    // Half a name is not shown: "Mario" without a surname and without a common name gives "", not
    // "Mario".
    this->cache("2", {entry<TypeParam>("2", "Mario", "", nullptr)});
    this->cache("3", {entry<TypeParam>("3", nullptr, "Rossi", "Zoë")});
    EXPECT_EQ(this->row("1").getSignerName(), QStringLiteral("Common Name"));
    EXPECT_EQ(this->row("2").getSignerName(), QString());
    EXPECT_EQ(this->row("3").getSignerName(), QString::fromUtf8("Zoë"));
}

// A serial number is unique only within one issuer, so the signer key has to take part in the
// match. Otherwise the name and the revocation state of one person would be shown for another.
TYPED_TEST(FoundSignatureLookup, KeepsSignersOfDifferentIssuersWithTheSameSerialApart) {
    // Two issuers gave serial 77 to different people; the row of the second must not read the first's.
    this->cache("77", {entry<TypeParam>("77", "Alice", "First", nullptr)}, "issuer-a/77");
    // Changes the entry cached just before, so it has to stay ahead of the next cache call, after
    // which back() would be Bob's entry.
    TypeParam::Store::instance().certs.back().chain[0].revocation = QStringLiteral("REVOKED");
    this->cache("77", {entry<TypeParam>("77", "Bob", "Second", nullptr)}, "issuer-b/77");
    // Alice's entry comes first in the cache and has the same serial, so a search by serial alone
    // would return her name and her REVOKED state here.
    EXPECT_EQ(this->row("77", "issuer-b/77").getSignerName(), QStringLiteral("Bob Second"));
    EXPECT_EQ(this->row("77", "issuer-b/77").getCert().revocation, QString());
    EXPECT_EQ(this->row("77", "issuer-a/77").getSignerName(), QStringLiteral("Alice First"));
    // A key that is not cached gives no name; the lookup does not fall back to the entries that
    // share the serial.
    EXPECT_EQ(this->row("77", "issuer-c/77").getSignerName(), QString());
    EXPECT_TRUE(TypeParam::Store::instance().hasCert(QStringLiteral("77"), QStringLiteral("issuer-a/77")));
    EXPECT_FALSE(TypeParam::Store::instance().hasCert(QStringLiteral("77"), QStringLiteral("issuer-c/77")));
}

TYPED_TEST(FoundSignatureLookup, RemovesTheRowsOfOneDocument) {
    auto& store = TypeParam::Store::instance();
    // The two rows of doc-a are not neighbours, so a removal that stopped at the first match, or
    // handled one run of rows, would leave one behind.
    for (const char* key : {"doc-a", "doc-b", "doc-a"}) {
        store.documents.emplace_back();
        store.documents.back().documentKey = QLatin1String(key);
    }
    this->cache("1", {});
    // An unknown key is no error and leaves the three rows as they are.
    store.removeDocumentSignatures(QStringLiteral("doc-x"));
    EXPECT_EQ(store.documents.size(), 3u);
    store.removeDocumentSignatures(QStringLiteral("doc-a"));
    ASSERT_EQ(store.documents.size(), 1u);
    EXPECT_EQ(store.documents[0].documentKey, QStringLiteral("doc-b"));
    // The cached certificates survive the removal of a document's rows: they are kept by serial
    // and signer key, not by document.
    EXPECT_EQ(store.certs.size(), 1u);
}

using FoundSignatureTwins = test::ServicesTest;

TEST_F(FoundSignatureTwins, DifferWhereTheInterfacesDiffer) {
    // The standalone twin stops at the first matching entry; the process twin goes on while the name is "".
    for (auto* certs : {&standalone::DocumentsSignatures::instance().certs}) {
        // Both entries match the row; the first has no name at all and the second has one. The
        // order of the two calls is what separates the interfaces, since the named entry first
        // would give "Later Name" in both.
        certs->push_back(
            {QStringLiteral("5"), {entry<StandaloneTwin>("5", nullptr, nullptr, nullptr)}, QString()});
        certs->push_back(
            {QStringLiteral("5"), {entry<StandaloneTwin>("5", nullptr, nullptr, "Later Name")}, QString()});
    }
    auto& processCerts = process::DocumentsSignatures::instance().certs;
    processCerts.push_back(
        {QStringLiteral("5"), {entry<ProcessTwin>("5", nullptr, nullptr, nullptr)}, QString()});
    processCerts.push_back(
        {QStringLiteral("5"), {entry<ProcessTwin>("5", nullptr, nullptr, "Later Name")}, QString()});

    standalone::DocumentSignature standaloneRow;
    standaloneRow.serial = QStringLiteral("5");
    process::DocumentSignature processRow;
    processRow.serial = QStringLiteral("5");
    EXPECT_EQ(standaloneRow.getSignerName(), QString());

    QStringList lines;
    // Added after the standalone lookup and removed right after the process one, so the collected
    // lines belong to the process lookup. The lambda holds a reference to lines, so the listener
    // must be gone before lines is destroyed.
    const int listener = Logger::addRecordListener([&](const LogRecord& record) {
        if (record.loggerName.startsWith(QLatin1String("DocumentSignatu"))) lines << record.message;
    });
    EXPECT_EQ(processRow.getSignerName(), QStringLiteral("Later Name"));
    Logger::removeListener(listener);
    // value() returns an empty string for an index out of range, so a lookup that logs nothing
    // fails the comparison instead of reading outside the list.
    EXPECT_EQ(lines.value(0), QStringLiteral("ANALYZING.SIGNER.1"));
    // Names that are not set are written as null. The texts are compared exactly, including the
    // closing bar here and the blank at the end of the last line.
    EXPECT_TRUE(lines.contains(QStringLiteral("ANALYZING.SIGNER.5|5|null|null|Later Name|")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ANALYZING.SIGNER.6")));
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("ANALYZING.SIGNER.11 Later Name "));

    // Standalone only: the issuer's entry of the row's chain, and reset keeps the cache.
    standalone::DocumentsSignatures::instance().certs.push_back(
        {QStringLiteral("6"),
         {entry<StandaloneTwin>("6", "A", "B", nullptr),
          entry<StandaloneTwin>("42", nullptr, nullptr, "Issuing CA")},
         QString()});
    // The issuer is searched in the chain cached for the row's own serial 6, by the issuer's
    // serial 42, which has no cache entry of its own.
    standalone::DocumentSignature issued;
    issued.serial = QStringLiteral("6");
    ASSERT_TRUE(issued.getIssuerCert(QStringLiteral("42")).has_value());
    EXPECT_EQ(issued.getIssuerCert(QStringLiteral("42"))->commonName, QStringLiteral("Issuing CA"));
    // An empty issuer serial matches nothing, so a row without a known issuer gets no entry.
    EXPECT_FALSE(issued.getIssuerCert(QString()).has_value());
    standalone::DocumentsSignatures::instance().documents.emplace_back();
    standalone::DocumentsSignatures::instance().reset();
    EXPECT_TRUE(standalone::DocumentsSignatures::instance().documents.empty());
    // Three entries remain: two for serial 5 and one for serial 6.
    EXPECT_EQ(standalone::DocumentsSignatures::instance().certs.size(), 3u);

    // The text has two-digit fields and no zone mark, so a reader cannot tell from it that the
    // time was given in UTC.
    EXPECT_EQ(standalone::DocumentSignature::formatSigningTime(
                  QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC)),
              QStringLiteral("2024-03-05T14:07:09"));
}

// Fixes the state of the records before an analysis fills them, then what their text form and
// accessors give once they are filled.
TEST(FoundSignatureRecords, HoldWhatTheAnalysisFills) {
    standalone::DocumentSignature row;
    EXPECT_EQ(row.type.signType, MySignType::pades);
    EXPECT_EQ(row.level, -1);
    EXPECT_FALSE(row.verification.has_value());
    EXPECT_TRUE(row.appearance.squares.empty());
    EXPECT_EQ(process::DocumentSignature().type.signType, SignType::pades);

    process::SignaturePades pades;
    EXPECT_EQ(pades.toString(), QStringLiteral("NO.SIGNATURE"));
    pades.isSigned = true;
    pades.name = QStringLiteral("Sig1");
    pades.page = 3;
    pades.left = 100;
    pades.top = 20.5;
    pades.right = 300.25;
    pades.bottom = 80;
    pades.signerName = QStringLiteral("Mario Rossi");
    // Set only to show that toString leaves it out of the line below.
    pades.reason = QStringLiteral("not printed");
    // Coordinates are written in the shortest form but with at least one decimal, so 100 becomes
    // "100.0" and 300.25 stays; the page is a plain integer.
    EXPECT_EQ(pades.toString(), QStringLiteral("Sig1|3|100.0|20.5|300.25|80.0|Mario Rossi"));
    EXPECT_EQ(shortestDecimal(0.1), QStringLiteral("0.1"));

    standalone::SignatureCades cades;
    EXPECT_EQ(cades.level, -1);
    EXPECT_FALSE(cades.hasSignerInfo());
    // Reading the signer info before it is set is a programming error and throws, so callers ask
    // hasSignerInfo() first.
    EXPECT_THROW(cades.signerInfo(), std::logic_error);
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    cades.setSignerInfo(envelope.signersInfo().at(0));
    EXPECT_EQ(cades.signerInfo().version(), 1);
    // The signer info can be set once; a second call throws even with the same value.
    EXPECT_THROW(cades.setSignerInfo(envelope.signersInfo().at(0)), std::logic_error);
}

}  // namespace
}  // namespace velmora::test
