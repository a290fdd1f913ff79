// The workspace's settings dialog: the shared settings page in a card over a dark veil, drawn while the
// workspace state asks for it (the login page has its own twin). It is always in the workspace page's
// stack and hidden while it draws nothing.
#pragma once

#include <QPointer>
#include <QWidget>

namespace velmora::standalone {

class SettingsPage;

namespace omni {

class SigningState;

class SettingsModal : public QWidget {
    Q_OBJECT
public:
    explicit SettingsModal(QWidget* parent = nullptr);

    // Opens the dialog for a state whose settings marker is `show` (an open dialog keeps its page), else
    // takes it away.
    void applyState(const SigningState& state);

    bool isShowing() const { return _card != nullptr; }
    QWidget* card() const { return _card; }
    SettingsPage* page() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void open();
    void close();
    void place();

    QPointer<QWidget> _card;
    QPointer<SettingsPage> _page;
};

}  // namespace omni
}  // namespace velmora::standalone
