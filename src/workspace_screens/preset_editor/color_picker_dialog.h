// The colour picker of the preset editor: the material primary palette and the shades of the chosen
// primary, headed "Select color" and "Select color shade", with cancel (close) and confirm (check) icon
// buttons, confirm on the right. It lies over its parent as a modal layer and enters sliding up 200 px
// with a fade. Every colour touched is reported at once; closing reports whether the user confirmed.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QParallelAnimationGroup;

namespace velmora::standalone {

class ColorPickerDialog : public QWidget {
    Q_OBJECT
public:
    // One primary colour and its ten shades (50, 100 ... 900); the primary itself is the shade 500.
    struct Swatch {
        QRgb primary;
        QList<QRgb> shades;
    };
    static const QList<Swatch>& palette();

    // Opens over `parent` on `current`; `onChanged` gets each colour touched, `onClosed` the answer (true
    // on confirm) once, after which the dialog deletes itself.
    ColorPickerDialog(QWidget* parent, QColor current, std::function<void(QColor)> onChanged,
                      std::function<void(bool)> onClosed);

    QColor color() const { return _color; }
    int primaryIndex() const { return _primary; }
    QWidget* card() const { return _card; }
    bool entering() const;
    // The swatch buttons: the primaries, then the shades of the chosen primary.
    QList<QPushButton*> primaryButtons() const { return _primaryButtons; }
    QList<QPushButton*> shadeButtons() const { return _shadeButtons; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choosePrimary(int index, bool touch);
    void chooseColor(QRgb color);
    void refreshMarks();
    void close(bool confirmed);
    QPoint cardPosition() const;

    QColor _color;
    int _primary = -1;
    std::function<void(QColor)> _onChanged;
    std::function<void(bool)> _onClosed;
    QWidget* _card = nullptr;
    QList<QPushButton*> _primaryButtons;
    QList<QPushButton*> _shadeButtons;
    QHBoxLayout* _shadeRow = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _cancel = nullptr;
    QParallelAnimationGroup* _enter = nullptr;
    bool _closed = false;
};

}  // namespace velmora::standalone
