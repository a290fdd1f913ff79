// The waiting overlay of a login under way: while the login controller's state is in progress it covers
// the page with a dark veil and a spinner and takes every press; otherwise it is hidden.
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

private:
    void applyState();

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier;
};

}  // namespace velmora::standalone
