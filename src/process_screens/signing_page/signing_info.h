// The case information card of the signing page: a card under the title row "v3.info.title" with its
// close button, holding five rows of two elements (subject and documents, description and note, case id
// and recipients, creation and sending, status and owner). Each element is a bold blue label over its
// value, cut to two lines. The card is drawn while the info panel is open; otherwise the layer draws
// nothing and lets the pointer through. With no case loaded it shows the blank case.
#pragma once

#include <QList>
#include <QVBoxLayout>
#include <QWidget>

class QScrollArea;

#include "process/command_bar/command_item.h"
#include "process_screens/signing_page/panel_title.h"

namespace velmora {
struct CalvixCase;
}

namespace velmora::process {

class SignerState;

// One element of the card: its translated label on the first line, the value under it on at most two
// lines (the second ends in an ellipsis when the value is longer).
class InfoElement : public QWidget {
    Q_OBJECT
public:
    explicit InfoElement(QWidget* parent = nullptr);
    void set(const QString& label, const QString& value);
    QString label() const { return _label; }
    QString value() const { return _value; }
    // The value's lines as drawn at the element's width.
    QStringList valueLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QString _value;
};

class SigningInfo : public QWidget {
    Q_OBJECT
public:
    // One element of the card: its label key and value.
    struct Entry {
        QString labelKey;
        QString value;
    };

    explicit SigningInfo(QWidget* parent = nullptr);

    // Shows the card while the state's info panel is open, with the loaded case (or the blank case).
    void applyState(const SignerState& state);

    // The ten elements of a case, row by row, left before right.
    static QList<Entry> entries(const CalvixCase& calvixCase);
    // The translation key of a case status, chosen by its lower-case text.
    static QString statusKey(const QString& status);

    const CommandItem& titleItem() const { return _title.item(); }
    QWidget* card() const { return _card; }
    const QList<InfoElement*>& elements() const { return _elements; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Each element half the card's width, less the margins.
    void fitElements();

    PanelTitle _title;
    QWidget* _card;
    QScrollArea* _scroll;
    QVBoxLayout* _column;
    QList<InfoElement*> _elements;
};

}  // namespace velmora::process
