// The question and the notice when the person leaves while signed documents wait to be saved.
#include "shell/leave_dialog.h"

#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {
namespace {

constexpr int kCardWidth = 560;
// Names listed one per line; past this many, the rest are counted.
constexpr int kListed = 8;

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
    : QuestionVeil(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("LeaveDialog"));

    QVBoxLayout* column = startCard(QStringLiteral("LeaveTitle"));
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

    _stay = choiceButton(QStringLiteral("LeaveStay"), palette::kBlue, false);
    _discard = choiceButton(QStringLiteral("LeaveDiscard"), palette::kDarkRed, true);
    _save = choiceButton(QStringLiteral("LeaveSave"), palette::kGreen, true);
    _ok = choiceButton(QStringLiteral("LeaveOk"), palette::kGreen, true);
    finishCard(QStringLiteral("LeaveCard"), _stay, {_discard, _save, _ok});
    // Tab goes from the safe choice to the others: save, then without saving, then stay.
    setTabOrder(_save, _discard);
    setTabOrder(_discard, _stay);
    connect(_stay, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::stay); });
    connect(_discard, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::withoutSaving); });
    connect(_save, &QPushButton::clicked, this, [this] { answer(LeaveAnswer::save); });
    connect(_ok, &QPushButton::clicked, this, [this] {
        if (const auto bloc = _bloc.lock()) bloc->add<OnLeaveNoticeClosingEvent>();
    });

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
        title()->setText(lt("modal.leave.timeout.title"));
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
    title()->setText(lt("modal.leave.title"));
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
    placeCard(kCardWidth);
}

void LeaveDialog::answer(LeaveAnswer answer) {
    if (const auto bloc = _bloc.lock()) bloc->add<OnLeaveAnswerEvent>(answer);
}

}  // namespace velmora::standalone
