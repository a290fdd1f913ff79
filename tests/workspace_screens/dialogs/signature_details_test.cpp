// The signature details dialog: the verdict chips per result letter, the validity items, the kind text,
// certificate dates with and without a final "Z", the card width for one PDF signature and for parallel
// .p7m signatures with their list, and when nothing is drawn; screenshots of both cards.
#include "workspace_screens/dialogs/signature_details.h"

#include <QLabel>
#include <QPushButton>

#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Each test fills the shared state through found(), selects one signature by writing its key to
// selectedSignedKey, then creates the dialog on the host and calls setShown(true). That order
// matters, because the card is checked right after setShown() and must already show the selected
// signature. The static helpers for chips, kinds and dates need none of this and are tested
// without a dialog.
class SiganturesDetailsTest : public test::WorkspaceViewTest {
protected:
    // A found signature of `document` at `level`, with a cached status entry of its signer.
    std::shared_ptr<PdfFieldHandle> found(const MultidocDocument& document, MySignType kind, int level,
                                          const QString& serial, const QString& revocation) {
        // One serial ties three records together: the signature kept on the field handle, the
        // certificate entry in the shared list, and the chain entry inside it. The signer key is
        // likewise the same in the signature and the certificate. Change them together, or the
        // dialog may no longer find the status that belongs to a signature.
        DocumentSignature signature;
        signature.type.signType = kind;
        signature.name = QStringLiteral("Signature") + serial;
        signature.serial = serial;
        signature.signerKey = QStringLiteral("key-") + serial;
        signature.level = level;
        signature.signingTime = QStringLiteral("2026-03-05T09:30:00");
        // Both verification flags are true for every signature made here, so a failed verdict in
        // these tests has to come from the revocation text passed in.
        signature.verification = SignatureVerification{true, true};
        Cert cert;
        cert.serial = serial;
        cert.signerKey = signature.signerKey;
        CertChain entry;
        entry.serialNumber = serial;
        entry.status = QStringLiteral("PASSED");
        entry.revocation = revocation;
        entry.validity = QStringLiteral("VALID");
        entry.givenName = QStringLiteral("Anna");
        entry.surName = QStringLiteral("Rossi ") + serial;
        entry.issuerSN = QStringLiteral("77");
        // The dialog is expected to show only the CN part of this name, "Test Issuing CA".
        entry.issuerDN = QStringLiteral("CN=Test Issuing CA,O=Test Org,C=IT");
        // One date ends in "Z" and the other does not, so the card test covers both forms; both
        // must come out with the same " (UTC)" ending.
        entry.notBefore = QStringLiteral("2025-05-01T10:00:00Z");
        entry.notAfter = QStringLiteral("2027-05-01T10:00:00");
        cert.chain.push_back(entry);
        DocumentsSignatures::instance().certs.push_back(cert);
        // The number passed is one more than the count of signed handles already held: 1 for the
        // first signature, 2 for the second. It therefore has to be worked out before
        // appendSigned() adds this handle.
        auto handle =
            PdfFieldHandle::signed_(document.key, int(fields().pdfSignedHandles().size()) + 1,
                                    QStringLiteral("page"), signature.name, kind, MySignState::signed_);
        handle->level = level;
        handle->signature = signature;
        fields().appendSigned(handle);
        return handle;
    }
    QString text(const char* name) const {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Null until a test creates the dialog; text() uses it unchecked, so it may be called only
    // after that.
    SiganturesDetails* dialog = nullptr;
};

TEST_F(SiganturesDetailsTest, ChipsItemsKindsAndDates) {
    struct ChipCase {
        QString letter;
        QString key;
        QRgb colour;
    };
    // "U" and "NV" share one text and one colour. The colours are written as alpha, red, green,
    // blue, with alpha FF for fully opaque.
    for (const ChipCase& c : {ChipCase{"S", "verify.modal.result.success", 0xFF1E8B3C},
                              ChipCase{"F", "verify.modal.result.failed", 0xFFA52D35},
                              ChipCase{"U", "verify.modal.result.unclear", 0xFFFF9400},
                              ChipCase{"NV", "verify.modal.result.unclear", 0xFFFF9400}}) {
        EXPECT_EQ(SiganturesDetails::resultChip(c.letter).textKey, c.key) << c.letter.toStdString();
        EXPECT_EQ(SiganturesDetails::resultChip(c.letter).colour, c.colour) << c.letter.toStdString();
    }
    // Expired and on hold take the same orange as unclear, each with its own text; only a
    // compromised certificate gets the red of a failed result.
    for (const ChipCase& c : {ChipCase{"S", "verify.modal.validity.success", 0xFF1E8B3C},
                              ChipCase{"E", "verify.modal.validity.expired", 0xFFFF9400},
                              ChipCase{"H", "verify.modal.validity.hold", 0xFFFF9400},
                              ChipCase{"C", "verify.modal.validity.compromise", 0xFFA52D35},
                              ChipCase{"U", "verify.modal.validity.unclear", 0xFFFF9400}}) {
        EXPECT_EQ(SiganturesDetails::validityItem(c.letter).textKey, c.key) << c.letter.toStdString();
        EXPECT_EQ(SiganturesDetails::validityItem(c.letter).colour, c.colour) << c.letter.toStdString();
    }
    // Only the kind changes the text: PAdES or CAdES, in both the first and second part. The two
    // spaces after each comma belong to the expected text.
    EXPECT_EQ(SiganturesDetails::typeText(MySignType::pades),
              QStringLiteral("PAdES,  PAdES_BASELINE_B,  RSA with SHA256"));
    EXPECT_EQ(SiganturesDetails::typeText(MySignType::p7m),
              QStringLiteral("CAdES,  CAdES_BASELINE_B,  RSA with SHA256"));
    // Only a final "Z" is dropped; a date without one keeps its last digit.
    EXPECT_EQ(SiganturesDetails::certificateDate(QStringLiteral("2027-05-01T10:00:00Z")),
              QStringLiteral("2027-05-01T10:00:00 (UTC)"));
    EXPECT_EQ(SiganturesDetails::certificateDate(QStringLiteral("2027-05-01T10:00:00")),
              QStringLiteral("2027-05-01T10:00:00 (UTC)"));
    // A missing date gives an empty text, without the " (UTC)" ending that would otherwise stand
    // alone in the row.
    EXPECT_EQ(SiganturesDetails::certificateDate(std::nullopt), QString());
}

TEST_F(SiganturesDetailsTest, OnePdfSignatureOnANarrowCard) {
    const auto document = add(QStringLiteral("s.pdf"), pdf());
    const auto field = found(*document, MySignType::pades, 1, QStringLiteral("1001"), QStringLiteral("GOOD"));
    fields().selectedSignedKey = field->key;
    dialog = new SiganturesDetails(&host);
    dialog->setShown(true);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->card()->width(), 900);
    EXPECT_FALSE(dialog->listShown());
    // The expected text goes through the same translation service as the dialog, so the check
    // holds whatever language is active.
    EXPECT_EQ(text("resultChip"), LocaleService::translate(QStringLiteral("verify.modal.result.success")));
    // The value labels are found by translation keys used as object names, so renaming a key in
    // the dialog breaks these lookups.
    EXPECT_EQ(text("verify.modal.sign.type"), QStringLiteral("PAdES,  PAdES_BASELINE_B,  RSA with SHA256"));
    // Given name and surname are joined by a space: "Anna" and "Rossi 1001", the serial being part
    // of the surname that found() made up.
    EXPECT_EQ(text("verify.modal.cert.signer"), QStringLiteral("Anna Rossi 1001"));
    EXPECT_EQ(text("verify.modal.cert.issuer"), QStringLiteral("Test Issuing CA"));
    EXPECT_EQ(text("verify.modal.cert.cert.notbefore"), QStringLiteral("2025-05-01T10:00:00 (UTC)"));
    EXPECT_EQ(text("verify.modal.cert.cert.notafter"), QStringLiteral("2027-05-01T10:00:00 (UTC)"));
    shoot(&host, QStringLiteral("siganture_details"), QStringLiteral("pdf"));

    // The whole event list is compared below, so anything recorded before the click has to go
    // first.
    events.clear();
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("detailsClose")), Qt::LeftButton);
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("OnPreferencesClosingEvent")});
    // With a field to sign selected, or without the verifying marker, nothing is drawn.
    dialog->setShown(false);
    EXPECT_FALSE(dialog->isVisible());
    showAll();
    stack().selectByKey(document->key);
    fields().selectField(*fields().addSignPadesHandle());
    // setShown(true) is a request, not a guarantee: it leaves the dialog hidden when the selection
    // does not call for it.
    dialog->setShown(true);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SiganturesDetailsTest, ParallelEnvelopeSignaturesAreListedOnAWideCard) {
    // The content is not a real envelope; the signatures shown come from the two found() calls,
    // not from reading these bytes.
    const auto document = add(QStringLiteral("c.txt.p7m"), "envelope");
    const auto first = found(*document, MySignType::p7m, 1, QStringLiteral("2001"), QStringLiteral("GOOD"));
    // Same document and same level as the first, which makes the two parallel; only the serial and
    // the revocation differ.
    const auto second =
        found(*document, MySignType::p7m, 1, QStringLiteral("2002"), QStringLiteral("REVOKED"));
    fields().selectedSignedKey = first->key;
    dialog = new SiganturesDetails(&host);
    dialog->setShown(true);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->card()->width(), 1050);
    EXPECT_TRUE(dialog->listShown());
    const QList<QPushButton*> rows = dialog->findChildren<QPushButton*>(QStringLiteral("siblingRow"));
    // The list includes the selected signature as well as its sibling. The assertion also guards
    // rows[1] below.
    ASSERT_EQ(rows.size(), 2);
    shoot(&host, QStringLiteral("siganture_details"), QStringLiteral("p7m-parallel"));
    // The click only reports which signature was chosen. The dialog does not change the selection
    // itself, so the test then does the controller's part by hand.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(last<OnSignedDetailEvent>());
    EXPECT_EQ(last<OnSignedDetailEvent>()->fieldKey, second->key);
    // The controller selects it; the revoked signer reads failed.
    fields().selectedSignedKey = second->key;
    // Calling setShown(true) on a dialog already visible has to refresh it: the chip moves from
    // success to failed because the second signer is "REVOKED".
    dialog->setShown(true);
    EXPECT_EQ(text("resultChip"), LocaleService::translate(QStringLiteral("verify.modal.result.failed")));
}

}  // namespace
