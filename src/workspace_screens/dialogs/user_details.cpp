// The user's profile dialog.
#include "workspace_screens/dialogs/user_details.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/localization/result_markup.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"
#include "workspace_model/state/signing_state.h"

namespace velmora::standalone {

namespace {

// The card's left and right edges are both measured from the window's right edge, so its width is
// the difference, 600 - 20 = 580. In a window 1400 wide it runs from x = 800 to x = 1380.
constexpr int kCardLeftFromRight = 600;
constexpr int kCardRight = 20;
constexpr int kCardTop = 60;
constexpr int kCardHeight = 440;
constexpr int kCardHeightWithBrandText = 510;
// Measured from the top of the card, not of the window. bodyUserDetails takes the card's padding,
// the header and the divider off it to find the gap left above the first row.
constexpr int kRowsTop = 80;

// Remaining counts are written with Italian digit grouping (4.998), whatever the language.
QString grouped(qint64 count) {
    return QLocale(QLocale::Italian, QLocale::Italy).toString(count);
}

}  // namespace

// Starts hidden and without a card; setShown builds one when it is needed. The name passed to
// ModalKeys is the object name that bodyUserDetails gives the close button, so the two strings
// have to change together.
UserDetails::UserDetails(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UserDetails"));
    hide();
    ModalKeys::attach(this, {QStringLiteral("UserDetailsClose")});
}

// A maximum of "-1" gives the bare count from signNumber, with no remaining part. Otherwise the
// text is a translated sentence with the used and remaining counts, plus the end date when
// signNotAfter is filled.
UserDetails::Quota UserDetails::signatureQuota(SignerPerm perm) {
    Quota quota;
    if (perm.signMax == QLatin1String("-1")) {
        quota.text = perm.signNumber;
    } else {
        const QString remaining = grouped(perm.usableSignature());
        quota.text =
            perm.signNotAfter.isEmpty()
                ? LocaleService::translateParams(QStringLiteral("form.user.detail.numsignature.use"),
                                                 {perm.signNumber, remaining})
                : LocaleService::translateParams(QStringLiteral("form.user.detail.numsignature.use.at"),
                                                 {perm.signNumber, remaining, perm.signNotAfter});
    }
    // Set after both branches, so the colour depends on availableSignature alone and not on which
    // wording was chosen.
    quota.red = !perm.availableSignature();
    return quota;
}

UserDetails::Quota UserDetails::timestampQuota(SignerPerm perm) {
    // A disabled time stamp ends here with its own text and is not drawn in red, whatever the
    // counts in the permission say.
    if (perm.disabledTimestamp())
        return {lt(QStringLiteral("form.user.detail.numtimestamp.disabled")), false};
    Quota quota;
    if (perm.tsaMax == QLatin1String("-1")) {
        quota.text = perm.tsaNumber;
    } else {
        const QString remaining = grouped(perm.usableTimestamp());
        quota.text =
            perm.tsaNotAfter.isEmpty()
                ? LocaleService::translateParams(QStringLiteral("form.user.detail.numtimestamp.use"),
                                                 {perm.tsaNumber, remaining})
                : LocaleService::translateParams(QStringLiteral("form.user.detail.numtimestamp.use.at"),
                                                 {perm.tsaNumber, remaining, perm.tsaNotAfter});
    }
    quota.red = !perm.availableTimestmap(1);
    return quota;
}

// An invalid time gives an empty string, which leaves the row's value blank. A UTC time reads like
// "2024-03-05 14:07:09.120Z"; with any other time spec the same clock time has no suffix, and
// nothing is converted between zones.
QString UserDetails::dateTimeText(const QDateTime& time) {
    if (!time.isValid()) return {};
    const QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return time.timeSpec() == Qt::UTC ? text + QLatin1Char('Z') : text;
}

// Each state that asks for the dialog goes through setShown and rebuilds the card, so a text
// selection in a value does not outlast the next state.
void UserDetails::applyState(const omni::SigningState& state) {
    setShown(state.userDetailStatus == omni::UserDetailStatus::show);
}

void UserDetails::setShown(bool visible) {
    // Deleted later and not at once, because the call can come from a click on a button inside
    // this card, and that button must outlive its own handler.
    if (_card) _card->deleteLater();
    _card = nullptr;
    if (!visible) {
        hide();
        return;
    }
    // The body comes first: place needs the new card, and also the _brandText flag that
    // bodyUserDetails sets, to choose the height.
    bodyUserDetails();
    place();
    show();
    raise();
}

// Turns the marked-up text into one widget per piece, then picks the layout from their total
// width. The returned widget has no parent yet; the layout it is added to takes it over.
QWidget* UserDetails::brandText(const QString& text) {
    // The pieces flow centred: one row when they fit the card, else one centred line each (a long piece
    // wraps within its line).
    const QList<MarkupPiece> pieces = parseResultMarkup(text);
    QList<QWidget*> items;
    for (const MarkupPiece& piece : pieces) {
        if (piece.kind != MarkupPiece::Kind::link) {
            items << MyText::bodyMedium(piece.value,
                                        {.fontSize = 18, .textAlign = Qt::AlignCenter, .softWrap = true});
            continue;
        }
        // The click action is left empty because the press signal connected below does the
        // opening; an action here as well would open the page twice.
        auto* link = new MyButton(
            {.buttonType = MyButtonType::text,
             .onPressed = [] {},
             .child = MyText::bodyMedium(
                 piece.value,
                 {.fontWeight = 700, .color = QColor::fromRgba(palette::kGreen), .fontSize = 20})});
        link->setObjectName(QStringLiteral("UserDetailsLink"));
        link->setCursor(Qt::PointingHandCursor);
        // The link opens as soon as the pointer goes down on it.
        connect(link, &QAbstractButton::pressed, this, [this, address = piece.value] {
            // The bloc is looked up at the moment of the press; when none is found, the press does
            // nothing.
            if (auto bloc = lookupBloc<AuthBloc>(this)) bloc->add<OnOpenBrowserPage>(address);
        });
        items << link;
    }
    int width = 0;
    for (QWidget* item : items) width += item->sizeHint().width();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("UserDetailsBrandText"));
    // The limit is the card's inner width: 600 - 20 - 48 = 532, where 48 is the 24 of padding on
    // both sides. Pieces of 200 and 300 share a row, pieces of 300 and 300 are stacked. The cast
    // gives both branches of the conditional a common type.
    QBoxLayout* layout = width <= kCardLeftFromRight - kCardRight - 48
                             ? static_cast<QBoxLayout*>(new QHBoxLayout(row))
                             : new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // A text fills its line (it centres itself and wraps by the line's width); a link keeps its size.
    for (QWidget* item : items)
        layout->addWidget(item, 0, qobject_cast<MyText*>(item) ? Qt::Alignment() : Qt::AlignHCenter);
    // Equal stretches at both ends centre the row as a group. The stacked layout needs none, since
    // there each item is centred in its own line.
    if (layout->direction() == QBoxLayout::LeftToRight) {
        layout->insertStretch(0, 1);
        layout->addStretch(1);
    }
    return row;
}

void UserDetails::bodyUserDetails() {
    Signer& signer = Signer::instance();
    const QString personalPage = lt(QStringLiteral("form.user.detail.personal.page"));
    // An empty translation means there is no brand text: the block at the bottom is left out and
    // place uses the height of 440 and not 510.
    _brandText = !personalPage.isEmpty();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->addWidget(
        MyText::titleMedium(lt(QStringLiteral("form.user.detail.title")),
                            {.color = QColor::fromRgba(palette::kBlue), .fontSize = 18, .maxLines = 1}),
        1);
    auto* close = new MyButton(
        {.buttonType = MyButtonType::text,
         .onPressed = [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnUserDetailsClosingEvent>()); },
         .child = new MyIcon(BrandImage::instance().iconClose, 26, QColor::fromRgba(palette::kBlue))});
    close->setObjectName(QStringLiteral("UserDetailsClose"));
    close->setAccessibleName(QStringLiteral("close"));
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #e4e6e8;"));
    column->addWidget(divider);
    // Fills the space down to kRowsTop: 8 is the card's top padding and the last 1 is the divider.
    // With a header 40 high the gap is 80 - 8 - 40 - 1 = 31. A change to the padding given to the
    // card below must be repeated here.
    column->addSpacing(kRowsTop - 8 - header->sizeHint().height() - 1);

    // Only the first certificate is shown. Without one the pointer is null and the certificate
    // rows stay in place with empty values.
    const SignerX509* certificate =
        signer.certificate.certificates.empty() ? nullptr : &signer.certificate.certificates.front();
    const Quota signatures = signatureQuota(signer.perm);
    const Quota timestamps = timestampQuota(signer.perm);
    // The order here is the order on screen. A row with an empty label continues the one above it,
    // and only the two quota rows can turn red.
    const struct {
        QString label;
        QString value;
        bool red;
    } rows[] = {
        {lt(QStringLiteral("form.user.detail.username")), signer.userid, false},
        {lt(QStringLiteral("form.user.detail.name")), signer.givenName + QLatin1Char(' ') + signer.surname,
         false},
        {lt(QStringLiteral("form.user.detail.email")), signer.email, false},
        {lt(QStringLiteral("form.user.detail.organization")), signer.organization, false},
        {lt(QStringLiteral("form.user.detail.certificate.expires")),
         certificate ? dateTimeText(certificate->notBefore) : QString(), false},
        {QString(), certificate ? dateTimeText(certificate->notAfter) : QString(), false},
        {QStringLiteral("2FA: "), signer.token.device, false},
        {lt(QStringLiteral("form.user.detail.certification.authority")),
         certificate ? certificate->issuer : QString(), false},
        {lt(QStringLiteral("form.user.detail.numsignature")), signatures.text, signatures.red},
        {lt(QStringLiteral("form.user.detail.numtimestamp")), timestamps.text, timestamps.red},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 7);
    int r = 0;
    for (const auto& row : rows) {
        auto* label =
            MyText::bodyMedium(row.label, {.color = QColor::fromRgba(palette::kBlue), .softWrap = true});
        auto* value = MyText::bodyMedium(row.value, {.fontWeight = 700, .softWrap = true});
        if (row.red) value->setTextColor(QColor::fromRgba(palette::kDarkRed));
        // The names are numbered by position: the user id is UserDetailsValue0 and the signature
        // quota UserDetailsValue8. A row inserted in the table renames every row after it.
        value->setObjectName(QStringLiteral("UserDetailsValue%1").arg(r));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r, 1);
        ++r;
    }
    column->addLayout(grid);
    // Takes up the spare height, which keeps the rows together at the top and the brand text at
    // the bottom of the card.
    column->addStretch(1);
    if (_brandText) column->addWidget(brandText(personalPage));

    _card = new MyCard({.child = content,
                        .padding = QMarginsF(24, 8, 24, 8),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 10,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(QStringLiteral("UserDetailsCard"));
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case when a new state rebuilds an open dialog.
    _card->show();
}

// Runs after each build and on every resize, so the card stays at the right edge. A resize while
// the dialog is closed finds no card and leaves at once.
void UserDetails::place() {
    if (!_card) return;
    const int width = rect().width();
    _card->setGeometry(width - kCardLeftFromRight, kCardTop, kCardLeftFromRight - kCardRight,
                       _brandText ? kCardHeightWithBrandText : kCardHeight);
}

void UserDetails::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void UserDetails::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void UserDetails::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora::standalone
