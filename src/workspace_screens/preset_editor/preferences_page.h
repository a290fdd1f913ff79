// The preset editor: an overlay of the workspace in which the user picks one of the signature presets,
// edits its appearance and options, and saves it back. It covers its parent (the workspace page), draws
// nothing while the workspace state's preset-editor marker is hidden or the window is extra small, and
// otherwise lays a veil over the whole window with the editor's card. Every control changes the working
// preset of the signer first, then sends its event to the workspace controller; all data shown lives in
// the signer. The page is updated in place, so a field being typed in keeps its text and focus. While the
// presets are being saved the page shows how far the save has gone and takes no change, and a close of
// the window waits for the save to end.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "viewkit/window/window_close.h"
#include "workspace_model/state/signing_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace velmora {
class CustomPopupMenu;
class MyTextController;
}  // namespace velmora

namespace velmora::standalone {

class ColorPickerDialog;

class PreferencesPage : public QWidget, private WindowClose::Holder {
    Q_OBJECT
public:
    explicit PreferencesPage(QWidget* parent = nullptr);
    ~PreferencesPage() override;

    // One workspace state.
    void applyState(const omni::SigningState& state);
    // Reads the signer again with the last state's marker (for a change made outside a state).
    void redraw();

    bool shown() const { return isVisible(); }
    bool editing() const { return _editingBuilt; }
    QWidget* card() const { return _card; }
    // The control that a tour step with this key points at, when shown: "onboard.omni.preferences.list",
    // ".edit", ".layout", ".img", ".text", ".other", ".restore".
    QWidget* focusTarget(const QString& key) const;
    // Where the help icons go (the tour starts at the given step key); none: they do nothing.
    static void setHelpHandler(std::function<void(const QString&)> handler);

    // Opens the colour picker for the graphic colour ("img") or the text colour (any other text): the
    // colour touched is put into the working preset at once; `done` gets true on confirm. On cancel the
    // remembered colour is put back. Nothing is called when the page is gone.
    void colorPickerDialog(const QString& which, std::function<void(bool)> done);
    ColorPickerDialog* colorPicker() const { return _picker; }

    // The font-size slider's eleven positions: 2 + 1.8 per step, truncated.
    static int fontSizeAt(int step) { return (20 + 18 * step) / 10; }
    static int stepOfFontSize(int size);

    // Named controls, for the tour and tests.
    QLineEdit* signerNameField() const { return _signerName; }
    QLineEdit* textPatternField() const { return _textPattern; }
    QSlider* fontSizeSlider() const { return _fontSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeCard();
    void rebuild(bool editing);
    QWidget* buildListPanel();
    QWidget* buildEditingPanel();
    QWidget* buildImageSection();
    QWidget* buildTextSection();
    QWidget* buildOtherSection();
    QWidget* buildButtons();
    void refreshList();
    void refreshEditing();
    void pickColor(bool graphic);
    // A save under way: its progress shown, read again every kSavingPollMs until it ends.
    void showSaving();
    void savingPolled();

    static constexpr int kSavingPollMs = 200;

    omni::PreferencesState _status = omni::PreferencesState::hidden;
    bool _editingBuilt = false;
    bool _built = false;
    bool _updating = false;
    QWidget* _card = nullptr;
    QWidget* _content = nullptr;
    QPointer<ColorPickerDialog> _picker;
    std::shared_ptr<MyTextController> _imgController;
    std::shared_ptr<MyTextController> _txtController;

    // List mode.
    QScrollArea* _listScroll = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QWidget* _title = nullptr;
    QWidget* _previews = nullptr;
    // The presets the list shows (key and picture), to make it again only when they change.
    bool _listBuilt = false;
    QList<QPair<QString, QByteArray>> _listShown;
    QPushButton* _edit = nullptr;

    // Editing mode.
    QPushButton* _back = nullptr;
    QWidget* _cells = nullptr;
    QList<QWidget*> _cellSlots;
    QWidget* _imageSection = nullptr;
    QWidget* _textSection = nullptr;
    QWidget* _otherSection = nullptr;
    QWidget* _buttons = nullptr;
    QLabel* _imgHeading = nullptr;
    QLabel* _imgCustomHeading = nullptr;
    QLineEdit* _signerName = nullptr;
    CustomPopupMenu* _fontMenu = nullptr;
    QLabel* _fontLabel = nullptr;
    QLabel* _fontIcon = nullptr;
    QPushButton* _graphicColor = nullptr;
    QPushButton* _upload = nullptr;
    QPushButton* _resetImage = nullptr;
    QLabel* _txtHeading = nullptr;
    QLineEdit* _textPattern = nullptr;
    CustomPopupMenu* _patternMenu = nullptr;
    QLabel* _patternIcon = nullptr;
    QSlider* _fontSize = nullptr;
    QLabel* _fontSizeLabel = nullptr;
    QPushButton* _textColor = nullptr;
    QCheckBox* _scale = nullptr;
    QCheckBox* _reason = nullptr;
    QCheckBox* _tsp = nullptr;
    QLabel* _tspLabel = nullptr;
    QPushButton* _restore = nullptr;
    QPushButton* _save = nullptr;
    QScrollArea* _formScroll = nullptr;
    QWidget* _saving = nullptr;
    QLabel* _savingText = nullptr;
    QProgressBar* _savingBar = nullptr;
    QTimer _savingPoll;
    // While a preset's picture is still being composed (the login composes them on the pool), the list
    // looks again every kComposedPollMs and shows each picture once it is there.
    QTimer _composedPoll;
    static constexpr int kComposedPollMs = 200;
    // A close of the window waits for a save under way.
    bool mayClose() override;
    // The close of the window this page has a say in, and whether a close was asked during a save.
    QPointer<WindowClose> _windowClose;
    bool _closeAsked = false;
    std::function<void()> _closeFontMenu;
    std::function<void()> _closePatternMenu;
};

}  // namespace velmora::standalone
