// The waiting overlay of a login under way: while the login controller's state is in progress it covers
// the page with a dark veil, a spinner and a cancel button (Escape presses it), and takes every other
// press; otherwise it is hidden. A login that waits long on a slow link can so be given up.
#pragma once

#include <QWidget>
#include <memory>

namespace velmora {
class StateApplier;
}

namespace velmora::standalone {

class AuthBloc;

class AuthWaiting : public QWidget {
    Q_OBJECT
public:
    explicit AuthWaiting(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyState();

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier;
    QWidget* _cancel;
};

}  // namespace velmora::standalone
