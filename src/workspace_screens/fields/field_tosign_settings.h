// The options card of the selected field to sign: delete it, go on to signing, close the card, switch to
// the next appearance preset, and the scale, time-stamp and reason switches with the reason text. Every
// control sends an event to the workspace controller, except the reason text, written into the field's
// options as it is typed. The card stands 80 pixels below the field's popup position.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora::standalone {

class PdfFieldHandle;
namespace omni {
class SigningState;
}

// What a workspace state asks of the popup: nothing, the options of the selected field, or the list of
// the other presets.
enum class FieldPopupMode { hidden, options, presets };

class FieldTosignSettings : public QWidget {
    Q_OBJECT
public:
    explicit FieldTosignSettings(QWidget* parent = nullptr);
    ~FieldTosignSettings() override;

    // The card is drawn for `options` and `presets` while a field to sign is selected, else hidden.
    void showMode(FieldPopupMode mode);
    // A state of the workspace controller: the mode its field-options marker asks for.
    void applyState(const omni::SigningState& state);

    std::shared_ptr<PdfFieldHandle> field() const { return _field; }
    int presetCounter() const { return _presetCounter; }
    QWidget* card() const { return _card; }
    // The shortest and longest reason text.
    static constexpr int kReasonMin = 3;
    static constexpr int kReasonMax = 60;

private:
    void buildOptions();
    void buildPresets();
    void nextPreset();
    void choosePreset(const QString& key);

    std::shared_ptr<PdfFieldHandle> _field;
    FieldPopupMode _mode = FieldPopupMode::hidden;
    int _presetCounter = 0;
    QWidget* _card = nullptr;
    QWidget* _options = nullptr;
    QPushButton* _preset = nullptr;
    QCheckBox* _scale = nullptr;
    QCheckBox* _tsp = nullptr;
    QLabel* _tspText = nullptr;
    QCheckBox* _reason = nullptr;
    QLineEdit* _reasonText = nullptr;
    QLabel* _reasonError = nullptr;
    QWidget* _presets = nullptr;
    QVBoxLayout* _presetList = nullptr;
};

}  // namespace velmora::standalone
