// The dialog that shows what is known of one found signature: the verdict, integrity, reliability and
// validity of the signer's certificate, the kind and time of the signature, the signer and the
// certificate's issuer, serial number and validity dates; for several signatures side by side in one
// .p7m level, the list of them to switch between.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "standalone/documents/pdffield_handle.h"

class QLabel;
class QVBoxLayout;

namespace velmora::standalone {

class MultidocDocument;
namespace omni {
class SigningState;
}

class SiganturesDetails : public QWidget {
    Q_OBJECT
public:
    explicit SiganturesDetails(QWidget* parent = nullptr);
    ~SiganturesDetails() override;

    // Draws the details of the selected signed field, or takes them away.
    void setShown(bool visible);
    // A state of the workspace controller: shown when its verifying marker asks for the details.
    void applyState(const omni::SigningState& state);

    bool listShown() const { return _listShown; }
    int level() const { return _level; }
    QWidget* card() const { return _card; }

    struct Chip {
        QString textKey;
        QString tooltipKey;
        QRgb colour;
    };
    // The verdict chip of a result letter ("S", "F", anything else unclear).
    static Chip resultChip(const QString& result);
    // The validity item of a validity letter ("S", "E", "H", "C", anything else unclear).
    static Chip validityItem(const QString& validity);
    // The kind text of a signature, with the fixed level and algorithm text.
    static QString typeText(MySignType kind);
    // A certificate date as shown: a final "Z" dropped, " (UTC)" added; empty stays empty.
    static QString certificateDate(const std::optional<QString>& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void headerSignatures();
    void buildListSignatures();
    void buildDetailSignaure();
    void placeCard();

    std::shared_ptr<MultidocDocument> _document;
    std::shared_ptr<PdfFieldHandle> _selectedField;
    bool _listShown = false;
    int _level = -1;
    QWidget* _card = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listRows = nullptr;
    QWidget* _details = nullptr;
};

}  // namespace velmora::standalone
