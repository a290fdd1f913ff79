// The process field service: placing a field at a tap against the fake viewer, the CAdES command
// fields, the lists handed to the completion, and the signers of the completed signatures.
#include "process/fields/field_service.h"

#include <gtest/gtest.h>

#include "core/logging/logger.h"
#include "model/process_platform/calvix_document.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/documents/stack_service.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/fake_process_seams.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

using test::runTask;

struct FieldRect {
    double left, top, right, bottom;
};

// Three pages turned by `rotation`, as the viewer shows them.
QList<PdfPageInfo> fieldPagesTurned(int rotation) {
    const bool sideways = rotation == 90 || rotation == 270;
    QList<PdfPageInfo> pages;
    for (int i = 1; i <= 3; ++i)
        pages << PdfPageInfo{i, sideways ? QSizeF(842, 595) : QSizeF(595, 842), rotation};
    return pages;
}

class FieldServiceTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        runTask(stack.reset());
    }

    VelmoraDocument* addDocument(const QString& name) {
        CalvixDocument document;
        document.name = name;
        document.contentB64 = QString::fromLatin1(QByteArray("%PDF-1.4").toBase64());
        return stack.addCalvixDoc(document);
    }

    // The document selected and shown by a loaded fake viewer of 400 x 300 view pixels, at the zoom and
    // scrolled to the view point, on its current page.
    test::FakePdfViewerController* show(VelmoraDocument* document, int rotation, double zoom, QPointF scroll,
                                        int currentPage) {
        stack.selectByKey(document->key);
        auto viewer = std::make_shared<test::FakePdfViewerController>(
            PdfViewerParams{}, fieldPagesTurned(rotation), QSizeF(400, 300));
        document->vistraHandle = std::make_unique<VistraHandle>(document->key, viewer);
        viewer->load();
        viewer->setZoom(zoom, QPointF());
        viewer->scrollTo(scroll);
        document->pageSelected = currentPage;
        return viewer.get();
    }

    QStringList traces(const QString& tag) const { return lines.filter(tag); }

    StackService& stack = StackService::instance();
    FieldService& service = FieldService::instance();
    test::FakeFieldViewFactory views;
    QStringList lines;
};

// Pages are laid out 8 apart from (8, 8): upright pages 595 x 842, pages on their side 842 x 595.
TEST_F(FieldServiceTest, TapPlacesTheFieldOnTheCurrentPreviousOrNextPageAtEveryZoomAndRotation) {
    struct Case {
        int rotation;
        double zoom;
        QPointF scroll, tap;
        int current, target;
        FieldRect page;
    };
    const FieldRect upright = {142, 92, 367, 142}, upsideDown = {228, 700, 453, 750};
    const FieldRect clockwise = {100, 467, 150, 692}, anticlockwise = {445, 150, 495, 375};
    for (const Case& c : {
             Case{0, 1, {0, 850}, {150, 100}, 2, 2, upright},
             Case{0, 2, {0, 1700}, {300, 200}, 2, 2, upright},
             Case{0, 2, {0, 1700}, {300, 200}, 1, 2, upright},
             Case{180, 1, {0, 850}, {150, 100}, 2, 2, upsideDown},
             Case{180, 2, {0, 0}, {300, 200}, 2, 1, upsideDown},
             Case{90, 1, {0, 600}, {158, 111}, 2, 2, clockwise},
             Case{90, 2, {0, 1200}, {316, 222}, 2, 2, clockwise},
             Case{90, 2, {0, 1200}, {316, 222}, 3, 2, clockwise},
             Case{270, 1, {0, 600}, {158, 111}, 2, 2, anticlockwise},
             Case{270, 2, {0, 1200}, {316, 222}, 1, 2, anticlockwise},
         }) {
        SCOPED_TRACE(QStringLiteral("rotation %1 zoom %2 page %3")
                         .arg(c.rotation)
                         .arg(c.zoom)
                         .arg(c.current)
                         .toStdString());
        FieldService::resetForTests();
        runTask(stack.reset());
        VelmoraDocument* document = addDocument("contract.pdf");
        test::FakePdfViewerController* viewer = show(document, c.rotation, c.zoom, c.scroll, c.current);
        SigningConfCommand::instance().fieldKindAdding = "SIGN";

        FieldService::Field field = service.addingPdfField();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->pageKey, QStringLiteral("1-contract.pdf-%1").arg(c.current));
        // The view of the field being placed; the placement layer owns it.
        const std::unique_ptr<QWidget> placingView(service.addingPage);
        ASSERT_TRUE(placingView);
        ASSERT_EQ(views.fields.back(), field.get());
        const QString placingKey = field->key;
        field->fieldAppearance().moveAdding(c.tap.x(), c.tap.y());
        service.addedPdfField(c.tap.x(), c.tap.y());

        EXPECT_EQ(field->state, FieldState::added);
        EXPECT_EQ(field->pageKey, QStringLiteral("1-contract.pdf-%1").arg(c.target));
        EXPECT_NE(field->key, placingKey);
        const PdfFieldPosition& p = field->fieldAppearance().position;
        EXPECT_NEAR(p.left, c.page.left, 1e-9);
        EXPECT_NEAR(p.top, c.page.top, 1e-9);
        EXPECT_NEAR(p.right, c.page.right, 1e-9);
        EXPECT_NEAR(p.bottom, c.page.bottom, 1e-9);
        EXPECT_EQ(service.fieldsToSign, QList<FieldService::Field>{field});
        EXPECT_EQ(service.lastAddedKey, field->key);
        EXPECT_TRUE(SigningConfCommand::instance().fieldKindAdding.isEmpty());
        EXPECT_FALSE(service.addingField);
        EXPECT_EQ(viewer->refreshCount(), 1);
    }
    EXPECT_EQ(
        traces("RICALCOLO.CONFIRM INDEX:1 P:2 dx:300 dy:200 W:595 H:842  OX:8  OY:-8  X:142 Y:92 R:367 B:142")
            .size(),
        1);
}

TEST_F(FieldServiceTest, RefusedTapsKeepThePlacementGoing) {
    VelmoraDocument* document = addDocument("contract.pdf");
    show(document, 0, 1, {0, 850}, 2);
    FieldService::Field field = service.addingPdfField();
    ASSERT_TRUE(field);
    const std::unique_ptr<QWidget> placingView(service.addingPage);

    // The pointer never brought the field into the view: its painted origin is still off the page.
    service.addedPdfField(150, 100);
    EXPECT_EQ(traces("|NOOP: COORD ERROR").size(), 1);
    field->fieldAppearance().moveAdding(150, 4);
    service.addingProgress();
    // Between two pages, then beside a page.
    for (const QPointF tap : {QPointF(150, 4), QPointF(4, 100)}) service.addedPdfField(tap.x(), tap.y());
    EXPECT_EQ(traces("|NOOP: OUT.PAGE").size(), 2);
    EXPECT_TRUE(service.addingInProgress);
    EXPECT_EQ(field->state, FieldState::adding);
    EXPECT_TRUE(service.fieldsToSign.isEmpty());
    EXPECT_EQ(service.addingField, field);

    service.addedPdfField(150, 100);
    EXPECT_EQ(field->state, FieldState::added);
    EXPECT_EQ(service.fieldsToSign.size(), 1);
}

TEST_F(FieldServiceTest, PlacedFieldLandsBeforeTheDocumentsCadesCommandFields) {
    VelmoraDocument* envelope = addDocument("report.pdf.p7m");
    VelmoraDocument* other = addDocument("other.pdf");
    auto todo = FieldBean::todo(envelope->key, 1, FieldMandatory::mandatory, "1-report.pdf.p7m-1");
    service.fieldsToSign << todo;
    service.fieldsCompleted << FieldBean::signed_(envelope->key, 1, "1-report.pdf.p7m-1", "S1",
                                                  SignType::cades);
    FieldService::Field level0 = service.addedFieldCADESCommand(envelope->key);
    FieldService::Field level1 = service.addedFieldCADESCommand(envelope->key);
    auto otherTodo = FieldBean::todo(other->key, 4, FieldMandatory::mandatory, "2-other.pdf-1");
    service.fieldsToSign << otherTodo;
    ASSERT_TRUE(level0 && level1);
    EXPECT_EQ(level0->state, FieldState::completed);
    EXPECT_EQ(level0->signType, SignType::cmd);
    EXPECT_EQ(level0->cadesLevel, 2);
    EXPECT_EQ(level1->index, 3);
    EXPECT_EQ(level1->fieldAppearance().position.paintX, 1);
    EXPECT_EQ(level1->fieldAppearance().position.paintY, 2);
    EXPECT_EQ(service.selectedCompletedKey, level1->key);
    EXPECT_EQ(stack.selectedKey, envelope->key);
    EXPECT_FALSE(service.addedFieldCADESCommand("unknown"));

    show(envelope, 0, 1, {0, 850}, 2);
    FieldService::Field placed = service.addingPdfField();
    const std::unique_ptr<QWidget> placingView(service.addingPage);
    placed->fieldAppearance().moveAdding(150, 100);
    service.addedPdfField(150, 100);
    EXPECT_EQ(service.fieldsToSign, (QList<FieldService::Field>{todo, placed, level0, level1, otherTodo}));
}

TEST_F(FieldServiceTest, CompletionListsAndRenumbering) {
    auto make = [](const QString& doc, FieldState state, FieldMandatory mandatory, bool confirmed,
                   SignType kind = SignType::pades) {
        auto f = state == FieldState::todo ? FieldBean::todo(doc, 0, mandatory, doc + "-p")
                                           : FieldBean::adding(doc, 0, doc + "-p");
        f->state = state;
        f->confirmed = confirmed;
        f->signType = kind;
        return f;
    };
    auto aConfirmed = make("A", FieldState::todo, FieldMandatory::mandatory, true);
    auto aOpen = make("A", FieldState::todo, FieldMandatory::mandatory, false);
    auto aOptional = make("A", FieldState::todo, FieldMandatory::optional, false);
    auto aPlaced = make("A", FieldState::added, FieldMandatory::mandatory, false);
    auto aCades = make("A", FieldState::added, FieldMandatory::mandatory, false, SignType::cades);
    auto bConfirmed = make("B", FieldState::todo, FieldMandatory::mandatory, true);
    service.fieldsToSign = {aConfirmed, aOpen, aOptional, aPlaced, aCades, bConfirmed};
    for (int i = 0; i < service.fieldsToSign.size(); ++i) service.fieldsToSign[i]->index = i + 1;

    EXPECT_EQ(service.analyzeFieldToComplete(), 4);
    const SignerSession& session = SignerBean::instance().session;
    EXPECT_EQ(session.mandatoryConfirmed,
              (QList<FieldService::Field>{aConfirmed, aPlaced, aCades, bConfirmed}));
    EXPECT_EQ(session.mandatoryOpen, QList<FieldService::Field>{aOpen});
    EXPECT_EQ(traces("BLC.SGN.COMPLETE.DO.ANALYZE.FIELD 2|true|false|false|false").size(), 1);
    EXPECT_EQ(service.numToConfirm(), 1);
    EXPECT_EQ(service.numToSign(), 4);
    EXPECT_EQ(service.numDocSigning(), 2);
    // A document with only a CAdES command field, or only a field nobody confirmed, gets no signature.
    auto cCommand = FieldBean::signed_("C", 0, "C-p", "cmd-1", SignType::cmd);
    auto dOptional = make("D", FieldState::todo, FieldMandatory::optional, false);
    service.fieldsToSign << cCommand << dOptional;
    EXPECT_EQ(service.numDocSigning(), 2);
    EXPECT_EQ(service.fieldsTheRunSigns(), (QList<FieldService::Field>{aConfirmed, aPlaced, bConfirmed}));
    service.fieldsToSign.removeLast();
    service.fieldsToSign.removeLast();
    EXPECT_EQ(service.numSigningFieldsPades(), 5);
    EXPECT_EQ(service.numSigningFieldsCades(), 2);
    EXPECT_EQ(service.getConfirmedFieldByDoc("A"), (QList<FieldService::Field>{aConfirmed, aPlaced, aCades}));
    EXPECT_TRUE(service.isDocFieldByType("B", FieldType::empty));
    EXPECT_FALSE(service.isDocFieldByType("B", FieldType::stamp));

    service.selectField(*aOpen);
    service.removeFieldsJustSignedByDoc("A");
    EXPECT_EQ(service.fieldsToSign, (QList<FieldService::Field>{aOpen, aOptional, aCades, bConfirmed}));
    for (int i = 0; i < service.fieldsToSign.size(); ++i) EXPECT_EQ(service.fieldsToSign[i]->index, i + 1);
    EXPECT_TRUE(service.selectedToSignKey.isEmpty());

    // Lookups by position, and the next field after a number with the end wrapping round.
    EXPECT_EQ(service.nextFieldAdded(-1), aOpen);
    EXPECT_EQ(service.nextFieldAdded(1), aOptional);
    EXPECT_EQ(service.nextFieldAdded(4), aOpen);
    EXPECT_FALSE(service.getFieldAddedByIndex(4));
    service.fieldsToSign.clear();
    EXPECT_FALSE(service.nextFieldAdded(-1));
    EXPECT_EQ(service.numSigningFieldsCades(), 1);
}

TEST_F(FieldServiceTest, SignersOfTheCompletedFieldsOnePerSubjectSerial) {
    auto& signatures = DocumentsSignatures::instance();
    auto cert = [](const QString& serial, const std::optional<QString>& subject, const QString& given) {
        Cert c;
        c.serial = serial;
        CertChain entry;
        entry.serialNumber = serial;
        entry.subjectSerialNumber = subject;
        entry.givenName = given;
        entry.surName = QStringLiteral("Rossi");
        c.chain.push_back(entry);
        return c;
    };
    signatures.certs = {cert("11", "TINIT-ADA", "Ada"), cert("12", "TINIT-BEA", "Bea"),
                        cert("13", std::nullopt, "Cy")};
    auto completed = [&](const QString& doc, const QString& name, const QString& serial) {
        auto f = FieldBean::signed_(doc, 1, doc + "-1", name, SignType::pades);
        DocumentSignature s;
        s.name = name;
        s.serial = serial;
        f->signature = s;
        return f;
    };
    service.fieldsCompleted = {completed("A", "S1", "11"), completed("A", "S2", "12"),
                               completed("B", "S3", "11"), completed("B", "S4", "13"),
                               FieldBean::signed_("C", 1, "C-1", "S5", SignType::pades)};
    const QList<SignerFieldKey> signers = service.rebuildSignerFieldsKeys();
    ASSERT_EQ(signers.size(), 2);
    EXPECT_EQ(signers[0].serialNumber, "TINIT-ADA");
    EXPECT_EQ(signers[0].signerName, "Ada Rossi");
    EXPECT_EQ(signers[1].serialNumber, "TINIT-BEA");
    EXPECT_TRUE(service.isDocSigned("C", ""));
    EXPECT_TRUE(service.isDocSigned("B", "TINIT-ADA"));
    EXPECT_FALSE(service.isDocSigned("B", "TINIT-BEA"));
    EXPECT_FALSE(service.isDocSigned("D", ""));
}

// The keyboard goes through the signature fields to sign in reading order (document, page, top, left),
// whatever order the service holds them in; signed fields, fields being placed and envelope fields are
// not on its way, and it stops at both ends.
TEST_F(FieldServiceTest, KeyboardGoesThroughTheFieldsToSignInReadingOrder) {
    VelmoraDocument* first = addDocument("first.pdf");
    VelmoraDocument* second = addDocument("second.pdf");
    auto todo = [](const VelmoraDocument* doc, int page, double left, double top) {
        auto f =
            FieldBean::todo(doc->key, 1, FieldMandatory::mandatory, doc->key + "-" + QString::number(page));
        f->setFieldAppearance(PdfFieldAppearance::todo(page, left, top, 100, 30));
        // Laid out on its page: its page rectangle is known.
        f->fieldAppearance().renderingPage(PageRotation::none, FieldState::todo, 842, 595, 1);
        return f;
    };
    const auto secondDoc = todo(second, 1, 50, 50);
    const auto lowerRight = todo(first, 1, 300, 400);
    const auto page2 = todo(first, 2, 50, 50);
    const auto upperLeft = todo(first, 1, 50, 100);
    const auto sameRowRight = todo(first, 1, 300, 100);
    auto placing = todo(first, 1, 10, 10);
    placing->state = FieldState::adding;
    auto envelope = todo(first, 1, 10, 20);
    envelope->signType = SignType::cades;
    const auto order =
        FieldKeyboardFocus::order({secondDoc, lowerRight, placing, page2, envelope, upperLeft, sameRowRight});
    QStringList keys;
    for (const auto& f : order) keys << f->key;
    EXPECT_EQ(keys,
              (QStringList{upperLeft->key, sameRowRight->key, lowerRight->key, page2->key, secondDoc->key}));
    EXPECT_EQ(FieldKeyboardFocus::neighbour(order, upperLeft->key, 1), sameRowRight->key);
    EXPECT_EQ(FieldKeyboardFocus::neighbour(order, page2->key, -1), lowerRight->key);
    EXPECT_EQ(FieldKeyboardFocus::neighbour(order, secondDoc->key, 1), "");
    EXPECT_EQ(FieldKeyboardFocus::neighbour(order, upperLeft->key, -1), "");
    EXPECT_EQ(FieldKeyboardFocus::neighbour(order, placing->key, 1), "");
    // The next field still to confirm after a confirmation: confirmed ones passed over, round to the start;
    // none when every other one is confirmed.
    sameRowRight->confirmed = true;
    EXPECT_EQ(FieldKeyboardFocus::nextToConfirm(order, upperLeft->key), lowerRight->key);
    EXPECT_EQ(FieldKeyboardFocus::nextToConfirm(order, secondDoc->key), upperLeft->key);
    for (const auto& f : order) f->confirmed = f != page2;
    EXPECT_EQ(FieldKeyboardFocus::nextToConfirm(order, upperLeft->key), page2->key);
    EXPECT_EQ(FieldKeyboardFocus::nextToConfirm(order, page2->key), "");
}

// Where the keyboard focus belongs as the signer and the controller move: the keyboard's own move is
// never undone by a selection the controller has not changed yet; a selection the controller moves
// elsewhere takes the keyboard along; a keyboard that left the fields stays away; the wizard hands the
// keyboard to the selected field.
TEST(FieldKeyboardFocusTest, FollowsTheSelectionOnlyWhereTheControllerMovedIt) {
    FieldKeyboardFocus focus;
    EXPECT_EQ(focus.holder("A"), "");   // the keyboard is on no field
    focus.focused("B", "A");            // Tab from A to B, A still selected
    EXPECT_EQ(focus.holder("A"), "B");  // the controller has not answered yet
    EXPECT_EQ(focus.holder("B"), "B");  // it selected B
    EXPECT_EQ(focus.holder("C"), "C");  // a confirmation led to C: the keyboard follows
    focus.focused("A", "C");            // an arrow key to A
    EXPECT_EQ(focus.holder("C"), "A");
    EXPECT_EQ(focus.holder("A"), "A");
    EXPECT_EQ(focus.holder("B"), "B");  // the controller moved on from A
    focus.left();                       // Tab went on to the command bar
    EXPECT_EQ(focus.holder("C"), "");
    focus.followSelection();  // the wizard button pressed with the keyboard
    EXPECT_EQ(focus.holder(""), "");
    EXPECT_EQ(focus.holder("C"), "C");
    // Enter confirms C; the next to confirm is A, whatever the controller selects meanwhile (B, confirmed).
    focus.confirmedGoingTo("A");
    EXPECT_EQ(focus.holder("B"), "A");
    focus.focused("A", "B");  // A's view takes the keyboard
    EXPECT_EQ(focus.holder("B"), "A");
    EXPECT_EQ(focus.holder("A"), "A");  // the controller selected A
    EXPECT_EQ(focus.holder("C"), "C");  // and later moved on: the keyboard follows again
    // Enter confirms the last: no field holds the keyboard; the completion waits to take it.
    focus.confirmedGoingTo("");
    EXPECT_TRUE(focus.completionWanted());
    EXPECT_EQ(focus.holder("A"), "");
    focus.left();  // the field's view gave the keyboard up
    EXPECT_TRUE(focus.completionWanted());
    focus.completionReached();
    EXPECT_FALSE(focus.completionWanted());
}

}  // namespace
}  // namespace velmora::process
