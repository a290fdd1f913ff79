// The command-bar model: the right column by its height, the field palette's strict thresholds, the
// navigation entries by the selected document, the complete button by the fields to sign, the quota
// check of the completion dialog and the popup lists.
#include "process/command_bar/signing_conf_command.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_event.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "support/service_reset.h"

namespace velmora::process {
namespace {

// An entry by what it does: its event's class, "title" or "none" for an entry without event, its text for a
// text entry and "|" for a divider.
QString nameOf(const CommandItem& item) {
    // The type is checked before the event, so a divider or text entry gets its mark whether or
    // not it carries an event. Further down, the null check on the event has to come before the
    // dereference inside typeid, which yields the class of the object itself and not the declared
    // base.
    if (item.type == CommandItemType::divider) return QStringLiteral("|");
    if (item.type == CommandItemType::text) return item.text();
    if (!item.event)
        return item.type == CommandItemType::title ? QStringLiteral("title") : QStringLiteral("none");
    return signerEventName(std::type_index(typeid(*item.event)));
}

// Keeps the list's order, so a test can join the names with blanks and compare a whole bar as one
// string. An empty list joins to an empty string.
QStringList namesOf(const QList<CommandItem>& items) {
    QStringList names;
    for (const CommandItem& item : items) names << nameOf(item);
    return names;
}

// The services and the model are single shared instances. A test therefore first writes the state
// it needs into them, then calls build(), and only then reads the model's lists.
class SigningConfCommandTest : public test::ServicesTest {
protected:
    // A stack of the placeholder and `count` documents, the one at `selected` chosen.
    static VelmoraDocument* stackOf(int count, int selected, bool pdf = true) {
        // The loop runs to count inclusive, so stackOf(3, 2) makes four entries: the placeholder
        // at 0 and documents 1 to 3. The placeholder is neither PDF nor P7M, whatever the pdf
        // argument says.
        StackService& stack = StackService::instance();
        stack.documents.clear();
        for (int i = 0; i <= count; ++i) {
            auto document = std::make_shared<VelmoraDocument>();
            document->index = i;
            document->key = QStringLiteral("k%1").arg(i);
            document->isPdf = i > 0 && pdf;
            document->isP7m = i > 0 && !pdf;
            stack.documents.push_back(document);
        }
        // Index and key are set together so that both name the same document; selected must lie
        // between 0 and count. The returned pointer does not own the document, which the stack
        // holds until the next call clears it.
        stack.selectedIndex = selected;
        stack.selectedKey = stack.documents[selected]->key;
        return stack.documents[selected].get();
    }

    // The height has to be stored before init(), since the lists are expected to fit the height
    // given here. A change to a service made after this call needs another build() before the
    // lists are checked again.
    SigningConfCommand& build(double rightHeight) {
        SigningConfVisible::instance().rightHeight = rightHeight;
        model.init();
        return model;
    }

    SigningConfCommand& model = SigningConfCommand::instance();
};

TEST_F(SigningConfCommandTest, RightColumnKeepsWhatFitsItsHeight) {
    stackOf(3, 2);
    const QString panels = QStringLiteral(
        "OnShowingThumbnailsEvent OnShowingFieldSignedEvent "
        "OnShowingFieldSigningEvent | DoDocUploadEvent none");
    const QString docs = QStringLiteral("2/3 OnDocJumpEvent OnDocJumpEvent |");
    // The helper leaves the page fields at their defaults, which the model shows as 1/0.
    const QString pages = QStringLiteral("1/0 OnPageJumpEvent OnPageJumpEvent |");
    const QString zoom = QStringLiteral("OnDocZoomEvent OnDocZoomEvent");
    struct Case {
        double height;
        QString panels;
        QString navigation;
    };
    // The heights are samples on either side of a change: upload and zoom are there at 450, the
    // field panels at 550, thumbnails at 650 and page navigation at 700. A limit may lie anywhere
    // between two neighbouring rows.
    const Case cases[] = {
        {399, "", ""},
        {450, "DoDocUploadEvent none", docs + " " + zoom},
        {550, "OnShowingFieldSignedEvent OnShowingFieldSigningEvent | DoDocUploadEvent none",
         docs + " " + zoom},
        {650, panels, docs + " " + zoom},
        {700, panels, docs + " " + pages + " " + zoom},
    };
    for (const Case& c : cases) {
        build(c.height);
        EXPECT_EQ(namesOf(model.rightPanels).join(' '), c.panels) << c.height;
        EXPECT_EQ(namesOf(model.rightNavigation).join(' '), c.navigation) << c.height;
    }

    // The brand switches entries off at any height.
    SignerBean::instance().brandConf =
        BrandConf::fromJson({{"visibleThumb", "false"}, {"visibleZoom", "false"}});
    // At 900 all of these entries would fit, as they already do at 700, so a missing one is due to
    // the brand settings and not to the height.
    build(900);
    EXPECT_FALSE(namesOf(model.rightPanels).contains("OnShowingThumbnailsEvent"));
    EXPECT_FALSE(namesOf(model.rightNavigation).contains("OnDocZoomEvent"));
}

TEST_F(SigningConfCommandTest, PaletteThresholdsAreStrict) {
    // A reference into the shared bean, so the later changes to its flags reach the model at the
    // next build().
    ProcessConf& conf = SignerBean::instance().processConf;
    conf.fieldsPalette = true;
    conf.canAddFields = true;
    struct Case {
        double height;
        int expanded;
        int collapsed;  // the final divider included
    };
    // The pairs 300/301 and 400/401 pin the strict comparison: at exactly 300 there are still two
    // expanded entries, at 301 five. The collapsed list never drops below one item, because its
    // divider stays even at 200, where the expanded list is empty.
    for (const Case& c : {Case{200, 0, 1}, Case{250, 2, 2}, Case{300, 2, 2}, Case{301, 5, 5}, Case{400, 5, 5},
                          Case{401, 9, 9}}) {
        build(c.height);
        EXPECT_EQ(model.paletteExpanded.size(), c.expanded) << c.height;
        EXPECT_EQ(model.paletteCollapsed.size(), c.collapsed) << c.height;
        EXPECT_EQ(model.paletteCollapsed.last().type, CommandItemType::divider);
    }
    // Only the signature entry is live; it starts placing a signature field.
    build(401);
    // The equality checks both directions: the signature entry must send its event, and an entry
    // of another name must not.
    for (const CommandItem& item : model.paletteExpanded)
        EXPECT_EQ(item.sendsOnTap(), nameOf(item) == "OnFieldToAddSelected") << nameOf(item).toStdString();
    // The signature entry is second in the expanded palette but first in the collapsed one. The
    // cast to a reference throws on an event of another class, so a wrong entry fails the test
    // here.
    const auto& start = dynamic_cast<const OnFieldToAddSelected&>(*model.paletteExpanded[1].event);
    EXPECT_EQ(start.fieldKind, "SIGN");

    // A viewer sees the signature entry disabled; a designer gets no palette.
    conf.canAddFields = false;
    build(401);
    EXPECT_FALSE(model.paletteCollapsed.first().enabled);
    EXPECT_EQ(model.paletteCollapsed.first().iconColor(), QColor::fromRgba(CommandColors::disabled));
    conf.fieldsPalette = false;
    // 900 is well above the last threshold, so the empty palette comes from the flag alone.
    build(900);
    EXPECT_TRUE(model.paletteExpanded.isEmpty());
    EXPECT_EQ(namesOf(model.paletteCollapsed), QStringList{"|"});
}

TEST_F(SigningConfCommandTest, PanelTogglesCollapseAndExpandThePalette) {
    // The events carry the state to change to, not the current one: the toggle sends collapsed =
    // true, while the single entry of the plain column sends false to open the panel again.
    SigningConfVisible::instance().leftCollapsed = false;
    build(800);
    const auto& collapse = dynamic_cast<const OnLeftPanelCollapseEvent&>(*model.leftToggle.last().event);
    EXPECT_TRUE(collapse.collapsed);
    ASSERT_EQ(model.leftPlain.size(), 1);
    EXPECT_TRUE(model.leftPlain[0].sendsOnTap());
    EXPECT_FALSE(dynamic_cast<const OnLeftPanelCollapseEvent&>(*model.leftPlain[0].event).collapsed);
}

TEST_F(SigningConfCommandTest, NavigationFollowsTheSelectedDocument) {
    struct Case {
        int count, selected;
        bool pdf;
        QString text;
        bool previous, next;
    };
    // The placeholder is not counted, so index 1 reads 1/3 and has no previous document, and index
    // 3 has no next. A selected document that is not a PDF keeps its 2/3 text, but both arrows are
    // off.
    const Case cases[] = {
        {3, 0, true, "-", false, false},  // the placeholder
        {3, 1, true, "1/3", false, true}, {3, 2, true, "2/3", true, true},
        {3, 3, true, "3/3", true, false}, {3, 2, false, "2/3", false, false},  // not a PDF
    };
    for (const Case& c : cases) {
        VelmoraDocument* document = stackOf(c.count, c.selected, c.pdf);
        // Both page flags are set on purpose: whether the page arrows are enabled then depends
        // only on the kind of document selected.
        document->pageSelected = 2;
        document->pageCount = 5;
        document->hasPreviousPage = document->hasNextPage = true;
        build(800);
        const QList<CommandItem>& nav = model.rightNavigation;
        // At 800 the whole column fits: a text and two arrows for documents, a divider, the same
        // three for pages, another divider and two zoom entries make ten. The fixed positions
        // below rely on this.
        ASSERT_EQ(nav.size(), 10);
        EXPECT_EQ(nav[0].text(), c.text) << c.selected;
        EXPECT_EQ(nav[1].enabled, c.previous) << c.selected;
        EXPECT_EQ(nav[2].enabled, c.next) << c.selected;
        EXPECT_EQ(nav[4].text(), "2/5");
        EXPECT_EQ(nav[5].enabled, c.pdf && c.selected > 0);
        EXPECT_EQ(nav[6].enabled, c.pdf && c.selected > 0);
    }
    // A selected page of 0 is what gives the dash. A page count of 0 alone does not, as the 1/0
    // text in the height test shows.
    stackOf(3, 2)->pageSelected = 0;
    build(800);
    EXPECT_EQ(model.rightNavigation[4].text(), "-");
}

TEST_F(SigningConfCommandTest, CompleteNeedsEveryFieldConfirmedAndAPadesFieldToSign) {
    SignerBean::instance().brandConf =
        BrandConf::fromJson({{"visibleComplete", "true"}, {"visibleRollback", "true"}});
    FieldService& fields = FieldService::instance();
    // Rebuilds on each call, so a change to the fields shows up, and returns the last entry by
    // value, so the item stays usable after a later build() replaces the lists.
    const auto complete = [this] {
        build(800);
        EXPECT_EQ(namesOf(model.commandEnd), (QStringList{"DoRevert", "DoComplete"}));
        return model.commandEnd.last();
    };
    EXPECT_FALSE(complete().enabled);  // nothing to sign

    // The list and this variable share one field object, so setting its members below changes what
    // the model sees without filling the list again.
    auto todo = FieldBean::todo("k1", 1, FieldMandatory::mandatory, "p");
    fields.fieldsToSign = {todo};
    CommandItem item = complete();
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(item.tooltipKey, "v3.command.complete.btm.disable.tooltip");
    EXPECT_EQ(item.backgroundColor(), Qt::white);
    EXPECT_EQ(item.iconColor(), QColor::fromRgba(CommandColors::disabled));

    todo->confirmed = true;
    item = complete();
    EXPECT_TRUE(item.sendsOnTap());
    EXPECT_EQ(item.tooltipKey, "v3.command.complete.btm.tooltip");
    EXPECT_EQ(item.backgroundColor(), QColor::fromRgba(CommandColors::green));
    EXPECT_EQ(item.iconColor(), Qt::white);
    EXPECT_EQ(item.splashColor(), QColor::fromRgba(CommandColors::darkRed));

    // The field is still confirmed; only its signature type changes, so the button goes off for
    // want of a PAdES field.
    todo->signType = SignType::cades;
    EXPECT_FALSE(complete().enabled);  // CAdES fields only
}

TEST_F(SigningConfCommandTest, QuotaAllowsExactlyAsManySignaturesAsFields) {
    struct Case {
        const char* max;
        const char* number;
        int pades, cades;
        bool allowed;
    };
    // What is left is max minus number, compared with PAdES and CAdES fields together: 5 - 3
    // leaves 2, so 2 + 1 fields are refused. With 5 of 5 used, even zero fields are refused,
    // although 0 would fit into 0. A max of -1 is no count, so 40 used signatures do not matter.
    const Case cases[] = {
        {"5", "3", 2, 0, true},      // two left, two fields
        {"5", "3", 1, 1, true},      // two left, one PAdES and one CAdES field
        {"5", "3", 2, 1, false},     // three fields
        {"5", "5", 0, 0, false},     // exhausted
        {"-1", "40", 100, 3, true},  // unlimited
        {"", "", 30, 0, true},       // no quota given: the platform decides
    };
    for (const Case& c : cases) {
        SignerPerm& perm = SignerBean::instance().perm;
        // Starts from default permissions, so nothing set for the previous case carries over.
        perm = SignerPerm{};
        perm.signMax = QString::fromLatin1(c.max);
        perm.signNumber = QString::fromLatin1(c.number);
        QList<FieldService::Field> toSign;
        for (int i = 0; i < c.pades + c.cades; ++i) {
            auto field = FieldBean::adding("k1", i, "p");
            // The first c.pades fields become PAdES and the rest CAdES: with 2 and 1, fields 0 and
            // 1 are PAdES and field 2 is CAdES.
            field->signType = i < c.pades ? SignType::pades : SignType::cades;
            toSign << field;
        }
        FieldService::instance().fieldsToSign = toSign;
        // Starts from the opposite of the expected result, so the check passes only if
        // verifyPermissions() really writes the flag.
        model.signaturesAllowed = !c.allowed;
        model.verifyPermissions();
        EXPECT_EQ(model.signaturesAllowed, c.allowed)
            << c.max << "/" << c.number << " " << c.pades << "+" << c.cades;
        EXPECT_TRUE(model.timestampsAllowed);
    }
    // A quota date in the past blocks even with signatures left.
    SignerBean::instance().perm.signNotAfter = QStringLiteral("2000-01-01");
    SignerBean::instance().perm.signMax = QStringLiteral("5");
    SignerBean::instance().perm.signNumber = QStringLiteral("0");
    model.verifyPermissions();
    EXPECT_FALSE(model.signaturesAllowed);
}

TEST_F(SigningConfCommandTest, PopupListsCarryTheirValuesAndEvents) {
    // Two signers give four items: an entry with an empty value, a divider, then the signers. Item
    // 3 is therefore Bruno, shown by name, while its event carries the key S2.
    FieldService::instance().signerFieldKeys = {{"S1", "Anna"}, {"S2", "Bruno"}};
    const QList<CustomPopupItem>& signers = model.signerList();
    ASSERT_EQ(signers.size(), 4);
    EXPECT_EQ(signers[0].value, "");
    EXPECT_EQ(signers[1].type, CustomPopupItemType::divider);
    EXPECT_EQ(signers[3].plainText, "Bruno");
    EXPECT_EQ(dynamic_cast<const OnSignerSelectEvent&>(*signers[3].event).signerKey, "S2");

    const QList<CustomPopupItem>& types = model.fieldTypeList();
    QStringList values;
    for (const CustomPopupItem& item : types) values << item.value;
    // Two items with empty values come before the real types, so date sits at position 4. Choosing
    // the first item sends FieldType::empty.
    EXPECT_EQ(values, (QStringList{"", "", "sign", "text", "date", "stamp"}));
    EXPECT_EQ(dynamic_cast<const OnFieldTypeSelectEvent&>(*types[0].event).fieldType, FieldType::empty);
    EXPECT_EQ(dynamic_cast<const OnFieldTypeSelectEvent&>(*types[4].event).fieldType, FieldType::date);
    EXPECT_EQ(types[4].locKey, "v3.command.signing.fields.type.date");

    const QList<CustomPopupItem>& languages = model.languageList();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(dynamic_cast<const OnChangeLanguages&>(*languages[1].event).language, LanguageTypes::italiano);
}

}  // namespace
}  // namespace velmora::process
