// The two busy overlays of the process interface. `SigningInitLoading` covers the window while the case
// is being loaded; `SigningLoadingCenter` covers the document body while documents are downloaded,
// rendered or switched, and counts the documents already drawn. Both draw the same busy panel: a grey
// surface with a spinner and a dark text under it, which also says, while the bytes of the case or a
// document move, that it is still arriving. The page that holds them places them and applies the signing
// controller's newest state to them; they keep their children and only change the text.
#pragma once

#include <QWidget>

#include "model/progress/process/global_signing_state.h"

namespace velmora {
class MyText;
}

namespace velmora::process {

class SignerState;

// What a screen waiting for a platform transfer says of it while its bytes move ("Still arriving from the
// platform: 1.2 MB of 5.6 MB", in the interface's language); "" when none moved of late
// (PlatformTransfer::stillMoving).
QString stillMovingText(const PlatformTransfer& transfer);

// The grey surface with its text and spinner (the platform activity indicator in the Wextor
// environment, the dual ring otherwise).
class BusyPanel : public QWidget {
    Q_OBJECT
public:
    explicit BusyPanel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    QWidget* spinner() const { return _spinner; }
    QSize sizeHint() const override { return {250, 250}; }

private:
    MyText* _text;
    QWidget* _spinner;
};

class SigningInitLoading : public QWidget {
    Q_OBJECT
public:
    explicit SigningInitLoading(QWidget* parent = nullptr);
    // Logs the state and shows the panel (its text is one blank).
    void applyState(const SignerState& state);
    BusyPanel* panel() const { return _panel; }

private:
    BusyPanel* _panel;
};

class SigningLoadingCenter : public QWidget {
    Q_OBJECT
public:
    explicit SigningLoadingCenter(QWidget* parent = nullptr);
    // While the page waits: the panel with "rendered / documents"; otherwise nothing is drawn and the
    // layer lets the pointer through to the body.
    void applyState(const SignerState& state);
    BusyPanel* panel() const { return _panel; }

private:
    BusyPanel* _panel;
};

}  // namespace velmora::process
