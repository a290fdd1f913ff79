// The two field drawers of the signing page and the row of a field to sign. The fields-to-sign drawer
// lists the case's documents with their fields to sign, filtered by field type; the signed-fields
// drawer the documents that carry signatures with their signed fields, filtered by signer. A row
// leads to its field through the signing controller. Each drawer shows only while its panel is open;
// its rows are made again only when what they show changes (documents, fields, selection, filter).
#pragma once

#include <QWidget>
#include <memory>

#include "process/command_bar/command_item.h"
#include "process_screens/signing_page/panel_title.h"

class QScrollArea;
class QVBoxLayout;

namespace velmora {
class MyIcon;
class MyText;
}  // namespace velmora

namespace velmora::process {

class CommandPopup;
class FieldBean;
class SignerState;
class VelmoraDocument;

// The row of one field to sign: its icon (green once confirmed), the signer's name and its page line.
class FieldList : public QWidget {
    Q_OBJECT
public:
    explicit FieldList(std::shared_ptr<FieldBean> field, QWidget* parent = nullptr);
    const std::shared_ptr<FieldBean>& field() const { return _field; }
    // Shows the field's confirmation and selection as they are now.
    void refresh();
    // "* Pag. <n>" for a mandatory field, "Pag. <n>" otherwise.
    static QString pageLine(const FieldBean& field);
    // The signature's name when the field has one, else the signer's given name and surname.
    static QString nameOf(const FieldBean& field);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A Tab stop: Enter and Space lead to the field as a tap does, Up and Down go to the next row.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select();

    std::shared_ptr<FieldBean> _field;
    MyIcon* _icon = nullptr;
    // The confirmation and the selection the row shows.
    bool _confirmed = false;
    bool _selected = false;
};

// What both drawers share: the card, the title row, the filter row and the document list.
class SigningFieldDrawer : public QWidget {
    Q_OBJECT
public:
    // Shows or hides the drawer by its panel status and, while shown, makes its rows again when what
    // they show has changed.
    void applyState(const SignerState& state);
    CommandPopup* filter() const { return _filter; }
    QWidget* download() const { return _download; }
    // The rows of the document list, for the tests.
    QWidget* list() const { return _list; }
    int builds() const { return _builds; }
    QSize sizeHint() const override;

protected:
    SigningFieldDrawer(CommandItem title, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

    virtual bool isOpen(const SignerState& state) const = 0;
    // Fills the filter popup and answers whether it is enabled.
    virtual bool refreshFilter() = 0;
    // Whether the document of that key has an entry.
    virtual bool passes(const QString& docKey) const = 0;
    // The rows of the document of that key; each is added to `column`.
    virtual void addRows(const QString& docKey, QVBoxLayout* column) = 0;
    // What the rows show, as one comparable text; a field's confirmation and selection are not in it,
    // the rows show them in place.
    virtual QString listLook() const = 0;

    CommandPopup* _filter;

private:
    void rebuildList();

    // The title row, made again when the language changes its text.
    PanelTitle _title;
    QWidget* _download;
    QScrollArea* _scroll;
    QWidget* _list = nullptr;
    QString _look;
    int _builds = 0;
};

class SigningFieldSigning : public SigningFieldDrawer {
    Q_OBJECT
public:
    explicit SigningFieldSigning(QWidget* parent = nullptr);

protected:
    bool isOpen(const SignerState& state) const override;
    bool refreshFilter() override;
    bool passes(const QString& docKey) const override;
    void addRows(const QString& docKey, QVBoxLayout* column) override;
    QString listLook() const override;
};

class SigningFieldSigned : public SigningFieldDrawer {
    Q_OBJECT
public:
    explicit SigningFieldSigned(QWidget* parent = nullptr);

protected:
    bool isOpen(const SignerState& state) const override;
    bool refreshFilter() override;
    bool passes(const QString& docKey) const override;
    void addRows(const QString& docKey, QVBoxLayout* column) override;
    QString listLook() const override;
};

}  // namespace velmora::process
