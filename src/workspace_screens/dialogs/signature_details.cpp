// The signature details dialog.
#include "workspace_screens/dialogs/signature_details.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/utils/utils.h"
#include "model/documents/standalone/multidoc_document.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/view_helpers.h"
#include "workspace_model/state/signing_state.h"

namespace velmora::standalone {

namespace {

// Shows how one signed field verified, as a card over a veil. A workspace state reaches setShown,
// which picks the field and its document from the shared services, decides whether sibling
// signatures are listed, rebuilds the list and the details, and only then places and shows the
// card. The build methods read the selection setShown stored, so they must not run before it.
// Closing and choosing a sibling change nothing here: they send events to the workspace, and the
// card follows the state applied next.
constexpr int kDetailsCardHeight = 550;

// The colours go into the style sheet through QColor::name(), which writes #rrggbb, so any alpha
// in the arguments is dropped. The caller places the label; it has no parent until a layout takes
// it.
QLabel* chip(const QString& text, QRgb background, QRgb colour, const QString& tooltip) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(tooltip);
    label->setMinimumHeight(30);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border-radius: 6px;"
                       " border: 1px solid #e9e9e9; padding: 4px 8px; }")
            .arg(QColor::fromRgba(background).name(), QColor::fromRgba(colour).name()));
    return label;
}

QLabel* sectionTitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #235789; font-weight: 600; font-size: 15px;"));
    return label;
}

}  // namespace

// Only "S" and "F" are definite verdicts. Everything else, an empty string included, falls through
// to the orange unclear chip, so an unknown result is never shown as a success.
SiganturesDetails::Chip SiganturesDetails::resultChip(const QString& result) {
    if (result == QLatin1String("S"))
        return {QStringLiteral("verify.modal.result.success"),
                QStringLiteral("verify.modal.result.success.tooltip"), palette::kGreen};
    if (result == QLatin1String("F"))
        return {QStringLiteral("verify.modal.result.failed"),
                QStringLiteral("verify.modal.result.failed.tooltip"), palette::kDarkRed};
    return {QStringLiteral("verify.modal.result.unclear"),
            QStringLiteral("verify.modal.result.unclear.tooltip"), palette::kOrange};
}

// The code picks the ending of a translation key, and the tooltip key is that key plus ".tooltip":
// "E" gives verify.modal.validity.expired and verify.modal.validity.expired.tooltip in orange.
// Codes not listed here, and an empty one, count as unclear.
SiganturesDetails::Chip SiganturesDetails::validityItem(const QString& validity) {
    const auto item = [](const char* name, QRgb colour) {
        const QString key = QStringLiteral("verify.modal.validity.") + QLatin1String(name);
        return Chip{key, key + QStringLiteral(".tooltip"), colour};
    };
    if (validity == QLatin1String("S")) return item("success", palette::kGreen);
    if (validity == QLatin1String("E")) return item("expired", palette::kOrange);
    if (validity == QLatin1String("H")) return item("hold", palette::kOrange);
    if (validity == QLatin1String("C")) return item("compromise", palette::kDarkRed);
    return item("unclear", palette::kOrange);
}

// Each case supplies the start of the text and the last line adds the common ending, so pades
// reads "PAdES,  PAdES_BASELINE_B,  RSA with SHA256". The cades and p7m kinds share one text.
QString SiganturesDetails::typeText(MySignType kind) {
    QString text;
    switch (kind) {
        case MySignType::pades:
            text = QStringLiteral("PAdES,  PAdES");
            break;
        case MySignType::cades:
        case MySignType::p7m:
            text = QStringLiteral("CAdES,  CAdES");
            break;
        case MySignType::xades:
            text = QStringLiteral("XAdES,  XAdES");
            break;
        case MySignType::cmd:
            text = QStringLiteral("CMD,  CMD");
            break;
    }
    return text + QStringLiteral("_BASELINE_B") + QStringLiteral(",  RSA with SHA256");
}

// Swaps a trailing Z for a readable zone: "10:30:00Z" becomes "10:30:00 (UTC)". The text is not
// parsed or converted, so a value without the Z just gets the suffix. A missing or empty date
// gives an empty string, not a lone suffix.
QString SiganturesDetails::certificateDate(const std::optional<QString>& date) {
    if (!date || date->isEmpty()) return {};
    QString text = *date;
    if (text.endsWith(QLatin1Char('Z'))) text.chop(1);
    return text + QStringLiteral(" (UTC)");
}

// Builds the parts that last as long as the dialog: card, header, scroll area and an empty details
// pane. The rows and details are filled at each showing. The name passed to ModalKeys is the
// object name headerSignatures gives the close button, so the two must change together.
SiganturesDetails::SiganturesDetails(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SiganturesDetails"));
    ModalKeys::attach(this, {QStringLiteral("detailsClose")});
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("detailsCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white, rounded look on the card itself; without it the rule would
    // reach the child widgets too.
    _card->setStyleSheet(QStringLiteral("#detailsCard { background: white; border-radius: 10px; }"));
    headerSignatures();
    _list = new QScrollArea(_card);
    _list->setObjectName(QStringLiteral("siblings"));
    auto* scroll = static_cast<QScrollArea*>(_list);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow its layout's size as rows come and go; otherwise it would keep
    // its first size.
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    _listRows = new QVBoxLayout(rows);
    _listRows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(rows);
    _details = new QWidget(_card);
    _details->setObjectName(QStringLiteral("details"));
    // Constructing the layout with the widget installs it there; buildDetailSignaure gets it back
    // through layout().
    new QVBoxLayout(_details);
    hide();
}

SiganturesDetails::~SiganturesDetails() = default;

// Called once from the constructor, so the title is translated then and not again at later
// showings.
void SiganturesDetails::headerSignatures() {
    auto* header = new QWidget(_card);
    header->setObjectName(QStringLiteral("detailsHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(lt(QStringLiteral("verify.modal.title")));
    title->setStyleSheet(QStringLiteral("color: #235789; font-weight: 600; font-size: 16px;"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("detailsClose"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(MyIcon::toIcon(BrandImage::instance().iconClose, 26, QColor::fromRgba(palette::kBlue)));
    close->setIconSize(QSize(26, 26));
    connect(close, &QToolButton::clicked, this,
            [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesClosingEvent>()); });
    row->addWidget(title, 11);
    row->addWidget(close, 1, Qt::AlignRight);
    column->addLayout(row);
    column->addWidget(filledLine(0xFFC8C8C8));
}

// Both pointers are cleared first, so a hidden dialog keeps no earlier selection. A field selected
// for signing wins over a signed one and keeps the dialog closed.
void SiganturesDetails::setShown(bool visible) {
    FieldsService& fields = FieldsService::instance();
    _selectedField = nullptr;
    _document = nullptr;
    if (visible && !fields.getFieldSigningSelected()) {
        _selectedField = fields.getFieldSignedSelected();
        if (_selectedField) _document = DocumentsStack::instance().getByKey(_selectedField->getDocKey());
    }
    // Also covers a selected field whose document can't be found in the stack. Past this point
    // both pointers are set, which the build methods rely on.
    if (!_selectedField || !_document) {
        hide();
        return;
    }
    _level = _selectedField->level;
    const int n = fields.numSignedDocLevel(_document->key, _level);
    const bool cades = _selectedField->type == MySignType::cades || _selectedField->type == MySignType::p7m;
    // Siblings are listed only for the cades and p7m kinds, and only when the level holds more
    // than one signature: a count of 1 gives no list, 2 gives one. A pades field never gets a
    // list, whatever the count.
    _listShown = cades && n > 1;
    // Must come before placeCard, which works from this widget's width and height.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    buildListSignatures();
    buildDetailSignaure();
    placeCard();
    show();
    raise();
}

// Every applied state with the `show` marker rebuilds the whole card, even if it is already open;
// any other marker hides it.
void SiganturesDetails::applyState(const omni::SigningState& state) {
    setShown(state.verifingState == omni::VerifingState::show);
}

// Empties the layout down to its closing stretch, which has no widget, so the first delete does
// nothing for it. This happens before the early return, so a hidden list holds no rows from an
// earlier signature.
void SiganturesDetails::buildListSignatures() {
    while (QLayoutItem* item = _listRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _list->setVisible(_listShown);
    if (!_listShown) return;
    for (const auto& field : FieldsService::instance().getSignedByDoc(_document->key, _level)) {
        // Fields without a signature get no row, and the dereference below depends on this check.
        if (!field->signature) continue;
        const DocumentSignature& signature = *field->signature;
        auto* row =
            new QPushButton(signature.getSignerName().isEmpty() ? signature.name : signature.getSignerName());
        row->setObjectName(QStringLiteral("siblingRow"));
        row->setFixedSize(200, 35);
        row->setCursor(Qt::PointingHandCursor);
        row->setToolTip(signature.signingTime);
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 8px; border: 1px solid #e9e9e9;"
                           " border-radius: 6px; background: white; }"));
        // The handler captures its own copy of the key, so a later click does not depend on the
        // field object.
        const QString key = field->key;
        connect(row, &QPushButton::clicked, this,
                [key] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnSignedDetailEvent>(key)); });
        _listRows->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top.
    _listRows->addStretch();
}

void SiganturesDetails::buildDetailSignaure() {
    // The details are made again for each shown signature.
    for (QWidget* child : _details->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    // Deleting the widgets already removed their items from the layouts. What is left to take out
    // is the nested layouts and spacers, which are not widgets.
    auto* column = static_cast<QVBoxLayout*>(_details->layout());
    while (QLayoutItem* item = column->takeAt(0)) delete item;
    // Leaves the pane blank but the card open when the field carries no signature.
    if (!_selectedField->signature) return;
    const DocumentSignature& signature = *_selectedField->signature;
    const CertChain cert = signature.getCert();
    // A signature with no stored verification is judged on a default-constructed one, so the
    // checks below need no special case.
    const SignatureVerification verification = signature.verification.value_or(SignatureVerification{});
    const QString result = verification.checkResult(cert);
    const bool reliable = verification.checkReliability(cert);
    const QString validity = verification.checkValidity(cert);
    const bool intact = verification.integrity;

    // The row is twelve columns wide: the verdict spans 0 to 5, the caption 6 and 7, the time 8 to
    // 11.
    auto* first = new QGridLayout;
    const Chip verdict = resultChip(result);
    QLabel* resultChipLabel =
        chip(lt(verdict.textKey), verdict.colour, palette::kWhite, lt(verdict.tooltipKey));
    resultChipLabel->setObjectName(QStringLiteral("resultChip"));
    first->addWidget(resultChipLabel, 0, 0, 1, 6);
    auto* verifiedAt = new QLabel(lt(QStringLiteral("verify.modal.verified.at")));
    verifiedAt->setToolTip(lt(QStringLiteral("verify.modal.verified.at.tooltip")));
    verifiedAt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first->addWidget(verifiedAt, 0, 6, 1, 2);
    // Read from the clock at each build, so the shown time stands still until the card is built
    // again.
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                        QStringLiteral(" (UTC)");
    QLabel* nowChip =
        chip(now, palette::kWhite, 0xFF000000, lt(QStringLiteral("verify.modal.verified.at.tooltip")));
    nowChip->setObjectName(QStringLiteral("verifiedAt"));
    first->addWidget(nowChip, 0, 8, 1, 4);
    column->addLayout(first);
    column->addSpacing(12);

    auto* second = new QHBoxLayout;
    auto* big = new MyIcon(BrandImage::instance().iconVerified, 40, QColor::fromRgba(palette::kWhite));
    second->addWidget(big);
    // Adds one icon and text box to the row. Equal stretch gives the boxes equal shares of the
    // spare width, and the icon's object name is the box's name plus "Icon".
    const auto status = [&](const QString& name, const Chip& item) {
        auto* box = new QWidget;
        box->setObjectName(name);
        auto* row = new QHBoxLayout(box);
        auto* icon = new MyIcon(BrandImage::instance().iconVerified2, 26, QColor::fromRgba(item.colour));
        icon->setObjectName(name + QStringLiteral("Icon"));
        icon->setToolTip(lt(item.tooltipKey));
        row->addWidget(icon);
        row->addWidget(new QLabel(lt(item.textKey)), 1);
        second->addWidget(box, 1);
    };
    // Builds the keys for a yes-or-no check: false with verify.modal.integrity gives
    // verify.modal.integrity.failed, its ".tooltip" key and dark red.
    const auto twoWay = [](bool ok, const QString& family) {
        const QString key = family + (ok ? QStringLiteral(".success") : QStringLiteral(".failed"));
        return Chip{key, key + QStringLiteral(".tooltip"), ok ? palette::kGreen : palette::kDarkRed};
    };
    status(QStringLiteral("integrity"), twoWay(intact, QStringLiteral("verify.modal.integrity")));
    status(QStringLiteral("reliability"), twoWay(reliable, QStringLiteral("verify.modal.reliability")));
    status(QStringLiteral("validity"), validityItem(validity));
    column->addLayout(second);
    column->addSpacing(22);

    // Each row is a label key, a value and a bold flag. The key also names the value's label. An
    // empty key means a row with no caption, continuing the one above, and its value is named
    // issuerDN.
    const auto section = [&](const QString& titleKey, const QList<std::tuple<QString, QString, bool>>& rows) {
        column->addWidget(sectionTitle(lt(titleKey)));
        column->addWidget(filledLine(0xFFC8C8C8));
        auto* grid = new QGridLayout;
        int r = 0;
        for (const auto& [labelKey, value, bold] : rows) {
            if (!labelKey.isEmpty()) grid->addWidget(new QLabel(lt(labelKey)), r, 0, 1, 2);
            auto* text = new QLabel(value);
            text->setObjectName(labelKey.isEmpty() ? QStringLiteral("issuerDN") : labelKey);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (bold) text->setStyleSheet(QStringLiteral("font-weight: bold;"));
            grid->addWidget(text, r, 2, 1, 9);
            ++r;
        }
        column->addLayout(grid);
    };
    section(QStringLiteral("verify.modal.sign.title"),
            {{QStringLiteral("verify.modal.sign.type"), typeText(signature.type.signType), false},
             {QStringLiteral("verify.modal.sign.date"),
              signature.signingTime + QStringLiteral(" (UTC)    (") +
                  lt(QStringLiteral("verify.modal.sign.date.locale")) + QStringLiteral(")"),
              true}});
    column->addSpacing(22);

    // Looks the issuer up among the signature's certificates by the serial the signer's
    // certificate gives. If there is no entry, or it has no subject, the issuer text stored in the
    // signer's own certificate is used, and an empty string if that is missing too.
    const std::optional<CertChain> issuerEntry = signature.getIssuerCert(cert.issuerSN.value_or(QString()));
    QString issuerDN;
    if (issuerEntry && issuerEntry->subjectDN)
        issuerDN = *issuerEntry->subjectDN;
    else
        issuerDN = cert.issuerDN.value_or(QString());
    // Prefers the issuer entry's common name; otherwise the name is taken out of the issuerDN
    // chosen above, so that must be settled first.
    const QString issuerCN =
        issuerEntry && issuerEntry->commonName ? *issuerEntry->commonName : Utils::getSplitField(issuerDN);
    section(QStringLiteral("verify.modal.cert.title"),
            {{QStringLiteral("verify.modal.cert.issuer"), issuerCN, true},
             {QString(), issuerDN, false},
             {QStringLiteral("verify.modal.cert.signer"), signature.getSignerName(), true},
             {QStringLiteral("verify.modal.cert.serial"), signature.serial, true},
             {QStringLiteral("verify.modal.cert.cert.notbefore"), certificateDate(cert.notBefore), false},
             {QStringLiteral("verify.modal.cert.cert.notafter"), certificateDate(cert.notAfter), false}});
    column->addStretch();
}

// Sets the card slightly above the middle: in a window 900 high, (900 - 550) * 3 / 7 puts its top
// at 150, and below 550 the top stays at 0. With the list, the details start at 210, just where
// the list's 10 + 200 ends, and are 1050 - 210 - 10 = 830 wide; without it they start at 20 and
// are 870 wide.
void SiganturesDetails::placeCard() {
    const int cardWidth = _listShown ? 1050 : 900;
    const int top = std::max(0, (height() - kDetailsCardHeight) * 3 / 7);
    _card->setGeometry((width() - cardWidth) / 2, top, cardWidth, kDetailsCardHeight);
    if (auto* header = _card->findChild<QWidget*>(QStringLiteral("detailsHeader")))
        header->setGeometry(10, 10, cardWidth - 20, 50);
    _list->setGeometry(10, 100, 200, kDetailsCardHeight - 120);
    const int left = _listShown ? 210 : 20;
    _details->setGeometry(left, 80, cardWidth - left - 10, kDetailsCardHeight - 100);
}

void SiganturesDetails::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While hidden there is nothing to arrange, as setShown places the card itself before showing
    // it.
    if (isVisible()) placeCard();
}

// Paints only the veil; the card is a child widget, so Qt draws it on top.
void SiganturesDetails::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

// Without this the press would go on to the parent widget.
void SiganturesDetails::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora::standalone
