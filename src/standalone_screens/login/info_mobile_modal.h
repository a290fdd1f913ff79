// The information dialog about the user id on the small login page: shown while the login state says
// so, closed only by its close button. In the Rondel edition it holds two links to the brand's pages.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace velmora {
class StateApplier;
}

namespace velmora::standalone {

class AuthBloc;

class InfoMobileModal : public QWidget {
    Q_OBJECT
public:
    explicit InfoMobileModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

    bool isShowing() const { return _card != nullptr; }
    QWidget* card() const { return _card; }
    // The pieces of the text the dialog shows (four in the Rondel edition, one otherwise).
    const QStringList& parts() const { return _parts; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyState();
    void open();
    void close();
    void place();
    QWidget* link(const QString& address);

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier = nullptr;
    QPointer<QWidget> _card;
    QStringList _parts;
};

}  // namespace velmora::standalone
