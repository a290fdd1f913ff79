// The question and the notice when the person leaves while signed documents wait to be saved.
#include "shell/leave_dialog.h"

#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_shadow.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {
namespace {

constexpr int kCardWidth = 560;
constexpr int kCardMargin = 16;
constexpr int kCardPadding = 24;
// Names listed one per line; past this many, the rest are counted.
constexpr int kListed = 8;

QPushButton* button(const QString& name, QRgb colour, bool filled) {
    auto* made = new QPushButton;
    made->setObjectName(name);
    made->setCursor(Qt::PointingHandCursor);
    made->setMinimumHeight(36);
    made->setAutoDefault(false);
    const QString hex = QColor::fromRgba(colour).name();
    made->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                             " padding: 0 18px; font-weight: 600; }")
                  .arg(hex)
            : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                             " border-radius: 4px; padding: 0 18px; font-weight: 600; }")
                  .arg(hex));
    return made;
}

// One line each, the first kListed of them, then how many more.
QString lines(const QStringList& items) {
    QStringList shown = items.mid(0, kListed);
    if (items.size() > kListed)
        shown << LocaleService::translateParams(QStringLiteral("modal.leave.more"),
                                                {QString::number(items.size() - kListed)});
    return shown.join(QLatin1Char('\n'));
}

}  // namespace

LeaveDialog::LeaveDialog(std::weak_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("LeaveDialog"));
    parent->installEventFilter(this);

    auto* content = new QWidget;
    _content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _title = MyText::titleMedium(QString(), {.color = QColor::fromRgba(palette::kBlue), .fontSize = 18});
    _title->setObjectName(QStringLiteral("LeaveTitle"));
    column->addWidget(_title);
    column->addWidget(filledLine(palette::kPaleGrey));
    _text = MyText::bodyMedium(QString(), {.softWrap = true});
    _text->setObjectName(QStringLiteral("LeaveText"));
    column->addWidget(_text);
    _documents = MyText::bodyMedium(QString(), {.fontWeight = 700, .softWrap = true});
    _documents->setObjectName(QStringLiteral("LeaveDocuments"));
    _documents->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_documents);
    _question = MyText::bodyMedium(QString(), {.softWrap = true});
    _question->setObjectName(QStringLiteral("LeaveQuestion"));
    column->addWidget(_question);

    _buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    QBoxLayout* buttons = _buttons;
    buttons->setSpacing(10);
    _stay = button(QStringLiteral("LeaveStay"), palette::kBlue, false);
    _discard = button(QStringLiteral("LeaveDiscard"), palette::kDarkRed, true);
    _save = button(QStringLiteral("LeaveSave"), palette::kGreen, true);
    _ok = button(QStringLiteral("LeaveOk"), palette::kGreen, true);
    buttons->addWidget(_stay);
    buttons->addStretch(1);
    // Tab goes from the safe choice to the others: save, then without saving, then stay.
    for (QPushButton* b : {_discard, _save, _ok}) buttons->addWidget(b);
    column->addSpacing(4);
    column->addLayout(buttons);
    setTabOrder(_save, _discard);
    setTabOrder(_discard, _stay);
    connect(_stay, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::stay); });
    connect(_discard, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::withoutSaving); });
    connect(_save, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::save); });
    connect(_ok, &QPushButton::clicked, this, [this] {
        if (const auto bloc = _bloc.lock()) bloc->add<OnLeaveNoticeClosingEvent>();
    });

    _card = new MyCard({.child = content,
                        .padding = QMarginsF(kCardPadding, 16, kCardPadding, 20),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 10,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(QStringLiteral("LeaveCard"));
    // Escape stays (or closes the notice); Tab goes round the card's buttons.
    ModalKeys::attach(this, {QStringLiteral("LeaveStay"), QStringLiteral("LeaveOk")});
    hide();
}

void LeaveDialog::applyState(const AuthState& state) {
    const LeaveStatus status = state.leaveStatus;
    const bool shows = status == LeaveStatus::askLogout || status == LeaveStatus::askClose ||
                       status == LeaveStatus::timedOut;
    if (!shows) {
        _shown = LeaveStatus::none;
        hide();
        return;
    }
    _shown = status;
    fill(status);
    place();
    show();
    raise();
    // The safe choice has the focus: Enter saves (or closes the notice).
    (status == LeaveStatus::timedOut ? _ok : _save)->setFocus(Qt::OtherFocusReason);
}

void LeaveDialog::fill(LeaveStatus status) {
    const bool notice = status == LeaveStatus::timedOut;
    _stay->setVisible(!notice);
    _discard->setVisible(!notice);
    _save->setVisible(!notice);
    _ok->setVisible(notice);
    if (notice) {
        const auto bloc = _bloc.lock();
        const shared::StoreService::SavedAway away =
            bloc ? bloc->savedAway() : shared::StoreService::SavedAway{};
        QStringList written;
        for (const QString& path : away.written) written << QDir::toNativeSeparators(path);
        _title->setText(lt("modal.leave.timeout.title"));
        _text->setText(
            lt(written.isEmpty() ? "modal.leave.timeout.none.saved" : "modal.leave.timeout.saved"));
        _documents->setText(lines(written));
        _documents->setVisible(!written.isEmpty());
        _question->setText(away.notWritten.isEmpty() ? QString()
                                                     : lt("modal.leave.timeout.not.saved") +
                                                           QLatin1Char('\n') + lines(away.notWritten));
        _question->setVisible(!away.notWritten.isEmpty());
        _ok->setText(lt("modal.leave.ok"));
        return;
    }
    const bool logout = status == LeaveStatus::askLogout;
    _title->setText(lt("modal.leave.title"));
    _text->setText(lt("modal.leave.text"));
    _documents->setText(lines(AuthBloc::waitingToSave()));
    _documents->setVisible(true);
    _question->setText(lt(logout ? "modal.leave.logout.question" : "modal.leave.close.question"));
    _question->setVisible(true);
    _stay->setText(lt("modal.leave.stay"));
    _discard->setText(lt(logout ? "modal.leave.logout.discard" : "modal.leave.close.discard"));
    _save->setText(lt(logout ? "modal.leave.logout.save" : "modal.leave.close.save"));
}

void LeaveDialog::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    // The buttons' widths are their style's, which applies once they are polished.
    ensurePolished();
    const int width = std::min(kCardWidth, std::max(0, this->width() - 2 * kCardMargin));
    // The choices side by side when they fit the card, else one under the other, each whole.
    int row = 0;
    for (const QPushButton* b : {_stay, _discard, _save, _ok})
        if (!b->isHidden()) row += b->sizeHint().width() + _buttons->spacing();
    _buttons->setDirection(row <= width - kCardPadding * 2 ? QBoxLayout::LeftToRight
                                                           : QBoxLayout::BottomToTop);
    // Qt lays out only what is shown: texts set while the dialog was hidden leave the card with the measures
    // of what it held before (the shorter notice, say, cutting the question's last line). Laid out here, the
    // card measures what it holds now.
    _content->layout()->activate();
    const int height =
        std::min(_card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height(),
                 std::max(0, this->height() - 2 * kCardMargin));
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void LeaveDialog::answer(LeaveAnswer answer) {
    if (const auto bloc = _bloc.lock()) bloc->add<OnLeaveAnswerEvent>(answer);
}

bool LeaveDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void LeaveDialog::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void LeaveDialog::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora::standalone
