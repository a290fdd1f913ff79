// The login page's settings dialog: the settings page in a card over a dark layer, shown while the
// login controller's state says so. Every other login state (a login starting, a language change)
// closes it; a log-level change keeps it open with the same page.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace velmora {
class StateApplier;
}

namespace velmora::standalone {

class AuthBloc;
class SettingsPage;

class SettingsModal : public QWidget {
    Q_OBJECT
public:
    explicit SettingsModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

    bool isShowing() const { return _card != nullptr; }
    SettingsPage* page() const;
    QWidget* card() const { return _card; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyState();
    void open();
    void close();
    void place();

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier = nullptr;
    QPointer<QWidget> _card;
    QPointer<SettingsPage> _page;
};

}  // namespace velmora::standalone
