// The field options popup: its place below the field's popup position, the header buttons (the complete
// button starts the confirmation with fresh values), the preset cycle, the switches (time stamp inert
// while the account may not use time stamps) and the reason text; a screenshot of the card.
#include "workspace_screens/fields/field_tosign_settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Drives the field options popup with Qt Test input against a real selected field, reading results
// from the recorded events, the field's settings and the service's submission parameters. Each
// test first gets a selected field, then sets `popup` on the host, and only then looks up controls
// by object name, because the lookups go through that pointer. Field settings and signer
// permissions are written directly and showMode is called afterwards, so the checks read the card
// as it stands after that call.
class FieldTosignSettingsTest : public test::WorkspaceViewTest {
protected:
    // The document is selected before the field is added, and the popup position is written last,
    // so callers must show the popup only after this returns. The returned handle shares the field
    // with the service, which lets a test change settings and read back what the popup wrote.
    std::shared_ptr<PdfFieldHandle> selectedField() {
        const auto document = add(QStringLiteral("a.pdf"), pdf());
        showAll();
        stack().selectByKey(document->key);
        auto field = fields().addSignPadesHandle();
        fields().selectField(*field);
        field->popupPosition.left = 300;
        field->popupPosition.top = 120;
        return field;
    }
    template <typename W>
    W* part(const char* name) const {
        // Gives null when no child has that name and type, and callers mostly use the result
        // unchecked, so renaming a control in the popup crashes these tests rather than failing
        // them neatly.
        return popup->findChild<W*>(QString::fromLatin1(name));
    }
    // A tap on a whole switch row.
    void tapRow(const char* name) {
        QWidget* row = part<QWidget>(name);
        // Aims 5 pixels inside the right edge at half height, so a row of 200 by 40 is hit at
        // (195, 20), away from controls at its left.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
    }

    // Null until a test assigns it; the host is passed as parent and owns the popup, so nothing
    // here deletes it.
    FieldTosignSettings* popup = nullptr;
};

TEST_F(FieldTosignSettingsTest, OpensBelowThePopupPositionAndEachControlSendsItsEvent) {
    const auto field = selectedField();
    popup = new FieldTosignSettings(&host);
    popup->showMode(FieldPopupMode::hidden);
    EXPECT_FALSE(popup->isVisible());
    popup->showMode(FieldPopupMode::options);
    ASSERT_TRUE(popup->isVisible());
    // The position was left 300, top 120, so the card keeps the left edge and starts 80 pixels
    // lower, at 200.
    EXPECT_EQ(popup->card()->geometry(), QRect(300, 200, 250, 250));
    shoot(&host, QStringLiteral("field_tosign_settings"), QStringLiteral("options"));

    struct Case {
        const char* row;
        const char* event;
    };
    for (const Case c : {Case{"scaleRow", "OnFieldScaleChangeEvent"}, Case{"tspRow", "OnFieldTspChangeEvent"},
                         Case{"reasonRow", "OnFieldReasonChangeEvent"}}) {
        // Cleared on each pass so the comparison proves that one tap sends exactly one event.
        events.clear();
        tapRow(c.row);
        EXPECT_EQ(eventNames(), QStringList{QString::fromLatin1(c.event)}) << c.row;
    }
    events.clear();
    QTest::mouseClick(part<QToolButton>("close"), Qt::LeftButton);
    QTest::mouseClick(part<QToolButton>("delete"), Qt::LeftButton);
    EXPECT_EQ(eventNames(), (QStringList{"OnFieldHidePreferenceEvent", "OnFieldRemoveEvent"}));
    EXPECT_EQ(last<OnFieldRemoveEvent>()->fieldKey, field->key);

    // The complete button starts the confirmation with choices made from the fields now, and no old code.
    field->fieldSettings.tsp = true;
    // Both values are seeded with the opposite of what is expected, so the checks after the click
    // pass only if the click itself rewrites them.
    service().submissionParams.timestampPades = ConfirmTimestamp::none;
    service().submissionParams.otp = QStringLiteral("111111");
    Signer::instance().perm.tsaMax = QStringLiteral("-1");
    events.clear();
    QTest::mouseClick(part<QToolButton>("complete"), Qt::LeftButton);
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("AuthenticationEvent")});
    EXPECT_EQ(service().submissionParams.timestampPades, ConfirmTimestamp::all);
    EXPECT_TRUE(service().submissionParams.otp.isEmpty());

    // No selected field: nothing is drawn, whatever the mode.
    fields().unselectField();
    popup->showMode(FieldPopupMode::options);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(FieldTosignSettingsTest, DisabledTimeStampsShowOffAndTakeNoTap) {
    const auto field = selectedField();
    field->fieldSettings.tsp = true;
    Signer::instance().perm.timestamp = QStringLiteral("disabled");
    popup = new FieldTosignSettings(&host);
    popup->showMode(FieldPopupMode::options);
    // The stored setting is on, yet the box must be off: the account's permission outranks the
    // field's own choice.
    EXPECT_FALSE(part<QCheckBox>("tsp")->isChecked());
    tapRow("tspRow");
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(FieldTosignSettingsTest, PresetButtonCyclesThroughThePresets) {
    const auto field = selectedField();
    popup = new FieldTosignSettings(&host);
    Signer& signer = Signer::instance();
    // The signer is a shared instance, so the list is emptied to make the preset count exact: one
    // preset leaves nothing to cycle to.
    signer.signatureSettings.clear();
    signer.signatureSettings << std::make_shared<SignatureSettings>();
    signer.signatureSettings[0]->key = QStringLiteral("first");
    popup->showMode(FieldPopupMode::options);
    EXPECT_FALSE(part<QPushButton>("preset")->isEnabled());
    signer.signatureSettings << std::make_shared<SignatureSettings>();
    signer.signatureSettings[1]->key = QStringLiteral("second");
    popup->showMode(FieldPopupMode::options);
    ASSERT_TRUE(part<QPushButton>("preset")->isEnabled());
    QStringList picked;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(part<QPushButton>("preset"), Qt::LeftButton);
        picked << field->fieldSettings.key;
    }
    // With two presets the first click moves to index 1 and the next wraps to 0, which repeats
    // over four clicks.
    EXPECT_EQ(picked, (QStringList{"second", "first", "second", "first"}));
    EXPECT_EQ(eventNames().count(QStringLiteral("OnPreferencesChoosedEvent")), 4);
}

TEST_F(FieldTosignSettingsTest, ReasonTextIsWrittenAsTypedAndSentWhenEditingCompletes) {
    const auto field = selectedField();
    popup = new FieldTosignSettings(&host);
    popup->showMode(FieldPopupMode::options);
    EXPECT_FALSE(part<QLineEdit>("reasonText")->isVisible());
    field->fieldSettings.reason = true;
    field->fieldSettings.reasonText.clear();
    popup->showMode(FieldPopupMode::options);
    // This pointer is used until the end of the test, so the popup must hide and reuse the same
    // line edit rather than make a new one.
    QLineEdit* reason = part<QLineEdit>("reasonText");
    ASSERT_TRUE(reason->isVisible());
    EXPECT_TRUE(reason->hasFocus());
    QTest::keyClicks(reason, QStringLiteral("Ok"));
    // The setting follows each key press, while the event waits for Return and a long enough text.
    EXPECT_EQ(field->fieldSettings.reasonText, QStringLiteral("Ok"));
    QTest::keyClick(reason, Qt::Key_Return);
    EXPECT_FALSE(last<OnFieldReasonTextChangeEvent>());  // too short to be taken
    QTest::keyClicks(reason, QStringLiteral(" by contract"));
    QTest::keyClick(reason, Qt::Key_Return);
    ASSERT_TRUE(last<OnFieldReasonTextChangeEvent>());
    EXPECT_EQ(last<OnFieldReasonTextChangeEvent>()->reasonText, QStringLiteral("Ok by contract"));
    // The 14 characters already there plus 80 more would make 94, so the stored text must be cut
    // at the limit.
    QTest::keyClicks(reason, QString(80, QLatin1Char('x')));
    EXPECT_EQ(field->fieldSettings.reasonText.size(), FieldTosignSettings::kReasonMax);
    shoot(&host, QStringLiteral("field_tosign_settings"), QStringLiteral("reason"));
    // Turning the reason off removes the field; the text stays.
    field->fieldSettings.reason = false;
    popup->showMode(FieldPopupMode::options);
    EXPECT_FALSE(reason->isVisible());
    EXPECT_EQ(field->fieldSettings.reasonText.size(), FieldTosignSettings::kReasonMax);
}

}  // namespace
