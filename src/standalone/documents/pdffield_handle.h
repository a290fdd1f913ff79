// The signature fields of the standalone workspace: a field the user placed to sign (a visible PAdES
// field, or one CAdES or XAdES request for a whole file), a signature the analysis found, or a box that
// stands for one envelope level of a .p7m file; with the page they lie on, their geometry in page units
// and where they land on screen at the viewer's zoom.
#pragma once

#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

#include "model/documents/standalone/field_settings.h"
#include "signatures/analysis/standalone/document_signature.h"
#include "signatures/analysis/standalone/my_sign_type.h"

namespace velmora::standalone {

// added: a field to sign; signed_: a signature found in the document; cmd: a level box.
enum class MySignState { added, signed_, cmd };

QString toString(MySignState state);

// A field's geometry in page units: points of the page as the viewer shows it, from its top-left corner.
class PdfFieldPos {
public:
    void setPosition(double newTop, double newLeft) {
        top = newTop;
        left = newLeft;
    }
    // Also forgets a found rectangle (right and bottom -1).
    void setWH(double newWidth, double newHeight);
    void setLTWH(double newTop, double newLeft, double newWidth, double newHeight);
    double getHeight() const { return height; }

    // 1-based page; 0 in a fresh record.
    int page() const { return _page; }
    void setPage(int page) { _page = page; }

    double top = -1;
    double left = -1;
    double width = 150;
    double height = 45;
    // Set only for the rectangle of a found signature (then top, left, right and bottom are that
    // rectangle), -1 otherwise.
    double right = -1;
    double bottom = -1;

private:
    int _page = 0;
};

// One page the viewer has shown: its key and the rotation the viewer shows it with.
class PdfPageHandle {
public:
    // "<stack index>-<name>-<page>".
    static QString buildKey(int index, const QString& name, int page);
    // The key up to its last "-", then "-" and the new page.
    static QString changeKey(const QString& pageKey, int page);
    static PdfPageHandle real(int index, const QString& name, int page);
    static PdfPageHandle generic(int index, const QString& name, int page);

    QString key;
    // Clockwise degrees: 0, 90, 180 or 270.
    int rotation() const { return _rotation; }
    void setRotation(int rotation) { _rotation = rotation; }

private:
    int _rotation = 0;
};

// A field's rectangle on screen: pixels from the page's top-left corner at the viewer's zoom.
class PdfFieldToView {
public:
    PdfFieldToView(double top, double left, double width, double height)
        : _top(top), _left(left), _width(width), _height(height) {}
    double top() const { return _top; }
    double left() const { return _left; }
    double width() const { return _width; }
    double height() const { return _height; }
    QRectF rect() const { return QRectF(_left, _top, _width, _height); }

private:
    double _top;
    double _left;
    double _width;
    double _height;
};

class PdfFieldHandle : public std::enable_shared_from_this<PdfFieldHandle> {
public:
    // A field to sign (state added) with a new id; a p7m kind is kept as cades, its options starting
    // with the nested envelope.
    static std::shared_ptr<PdfFieldHandle> generic(const QString& docKey, int number, const QString& pageKey,
                                                   MySignType kind);
    // A found signature or a level box with the given id and state.
    static std::shared_ptr<PdfFieldHandle> signed_(const QString& docKey, int number, const QString& pageKey,
                                                   const QString& id, MySignType kind, MySignState state);
    // The options popup's start value: number -1, no page, pades, cmd.
    static std::shared_ptr<PdfFieldHandle> empty();
    // "<document key>|<page key>|<id>".
    static QString buildKey(const QString& docKey, const QString& pageKey, const QString& id);

    QString getDocKey() const;
    bool isSelected() const;
    bool isLastAdded() const;
    // Moves the field to another page of its document: new page key, new key, new page.
    void changePage(int page);
    // The options of the preset with that key.
    void changePreference(const QString& presetKey);
    // The rectangle on screen at `zoomFactor`.
    PdfFieldToView getFieldToView() const;
    // The rectangle in page units of the page as shown (the screen rectangle at zoom 1).
    QRectF pageRect() const;
    // Where the options popup opens, once the selected document's viewer has its document.
    QCoro::Task<> setWPosition();

    QString key;
    int iField = 0;
    QString pageHandleKey;
    QString signID;
    std::optional<DocumentSignature> signature;
    MySignState state = MySignState::added;
    MySignType type = MySignType::pades;
    PdfFieldPos position;
    PdfFieldPos popupPosition;
    QString controlKey;
    double zoomFactor = 1;
    double pageH = 0;
    double pageW = 0;
    int pageR = 0;
    FieldSettings fieldSettings;
    int level = -1;
    int levels = -1;
    QString levelName;
};

}  // namespace velmora::standalone
