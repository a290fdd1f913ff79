// Rows of the signed-fields drawer. `SignedItem` is one signature found in a document: the signed-fields
// icon, the signer's name fading out when too long and the letter of the signature's verification result;
// tinted while hovered or while its field is selected, with a green border while selected; a tap runs the
// owner's action. `SignedFailureItem` stands in a document's entry when the analysis could not read the
// document's signatures, and says why.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "signatures/analysis/process/document_signature.h"

namespace velmora {
class SignatureException;
}

namespace velmora::process {

class FieldBean;

class SignedItem : public QWidget {
    Q_OBJECT
public:
    SignedItem(DocumentSignature signature, std::shared_ptr<FieldBean> field, int width,
               std::function<void()> onTap, QWidget* parent = nullptr);

    // "S" success, "F" failed, "U" unclear, "NV" not verified.
    const QString& result() const { return _result; }
    const QString& signerName() const { return _name; }
    bool hovered() const { return _hovered; }
    bool selected() const;
    // The colour of a result's letter: green for success, red for a failure, orange otherwise.
    static QRgb resultColor(const QString& result);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A Tab stop: Enter and Space lead to the field as a tap does, Up and Down go to the next row.
    void keyPressEvent(QKeyEvent* event) override;

private:
    DocumentSignature _signature;
    std::shared_ptr<FieldBean> _field;
    std::function<void()> _onTap;
    QString _result;
    QString _name;
    bool _hovered = false;
};

class SignedFailureItem : public QWidget {
    Q_OBJECT
public:
    explicit SignedFailureItem(const SignatureException& failure, int width, QWidget* parent = nullptr);
    // The translation of "v3.signed.failure.<code>" ("PDF.PASSWORD", "PDF.READ"); for any other code, that
    // of "v3.signed.failure.default".
    static QString text(const SignatureException& failure);
};

}  // namespace velmora::process
