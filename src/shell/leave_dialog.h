// The dialog over the standalone window when the person leaves while signed documents wait to be saved:
// the question of a logout or of a close (save them, go without saving them, or stay; Enter saves, Escape
// stays), and, after a logout for inactivity that saved them without asking, the notice of where they went.
// It follows the login controller's states; its buttons answer the controller.
#pragma once

#include <QWidget>
#include <memory>

#include "standalone/events/dash_events.h"
#include "standalone/login/auth_state.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace velmora::standalone {

class AuthBloc;

class LeaveDialog : public QWidget {
    Q_OBJECT
public:
    // Covers `parent` whole while shown.
    LeaveDialog(std::weak_ptr<AuthBloc> bloc, QWidget* parent);

    void applyState(const AuthState& state);
    LeaveStatus shown() const { return _shown; }
    QWidget* card() const { return _card; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fill(LeaveStatus status);
    void place();
    void answer(LeaveAnswer answer);

    std::weak_ptr<AuthBloc> _bloc;
    LeaveStatus _shown = LeaveStatus::none;
    QWidget* _card = nullptr;
    QWidget* _content = nullptr;
    QLabel* _title = nullptr;
    QLabel* _text = nullptr;
    QLabel* _documents = nullptr;
    QLabel* _question = nullptr;
    QPushButton* _stay = nullptr;
    QPushButton* _discard = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _ok = nullptr;
    QBoxLayout* _buttons = nullptr;
};

}  // namespace velmora::standalone
