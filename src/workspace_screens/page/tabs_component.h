// The workspace lists that the side bars and the narrow footer show: the first page of every open
// document, the page thumbnails of every PDF, and per document its found signatures and fields to sign.
// Each list follows the controller's states and rebuilds only when what it shows has changed (the field
// lists change only the sections and rows whose content changed, and make new rows a few at a time); a
// click in a list sends the controller the matching event.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <memory>

#include "core/brand/abstract_image.h"
#include "workspace_screens/page/omni_body.h"

namespace velmora {
class PdfViewerController;
class MyText;
}  // namespace velmora

namespace velmora::standalone {

class MultidocDocument;

// A page of a document drawn by the document's viewer at the size of this widget. The image is asked of
// the viewer (which renders off the UI thread and keeps its cache) the first time the widget is painted,
// that is only once it is visible.
class PageThumb : public QWidget {
    Q_OBJECT
public:
    PageThumb(std::weak_ptr<PdfViewerController> viewer, int page, QSize size, QWidget* parent = nullptr);

    int page() const { return _page; }
    bool hasImage() const { return !_image.isNull(); }
    bool requested() const { return _requested; }
    // Frames the page in green (the selected document).
    void setFramed(bool framed);
    bool framed() const { return _framed; }
    // Images asked of the viewers since the program started (for measurements).
    static int requestsMade();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void request();

    std::weak_ptr<PdfViewerController> _viewer;
    int _page;
    QImage _image;
    bool _requested = false;
    bool _framed = false;
};

// A list that follows the controller: `key()` says what it shows, and `build()` makes its content again
// whenever the key of a new state differs from the one built.
class OmniList : public QWidget {
    Q_OBJECT
public:
    // Rebuilds now when what it shows changed.
    void applyState();
    // The content made by the last build.
    QWidget* content() const { return _content; }
    int builds() const { return _builds; }

protected:
    OmniList(std::shared_ptr<OmniStates> bloc, QWidget* parent);
    // Call at the end of the subclass's constructor.
    void start();
    virtual QString key() const = 0;
    virtual QWidget* build() = 0;
    // Follows a change in the content built, in place; false when the content must be built again.
    virtual bool refresh() { return false; }
    // Whether a state makes the list look again (every state by default).
    virtual bool follows(const omni::SigningState&) const { return true; }

    std::shared_ptr<OmniStates> _bloc;

private:
    QPointer<QWidget> _content;
    QString _built;
    bool _hasBuilt = false;
    int _builds = 0;
};

class TabsComponent {
public:
    static TabsComponent& instance();

    // Vertical list of the documents' first pages (side bars).
    QWidget* buildPrimePagine(std::shared_ptr<OmniStates> bloc);
    // The same as a horizontal strip (narrow footer).
    QWidget* buildPrimePagineMobile(std::shared_ptr<OmniStates> bloc);
    // Per PDF document, a collapsed section with all its page thumbnails.
    QWidget* buildThumbnailDocs(std::shared_ptr<OmniStates> bloc);
    // Per document, an expanded section with its found signatures, then its fields to sign.
    QWidget* buildSigningFields(std::shared_ptr<OmniStates> bloc);

    // The document's displayed name (its signed name when it has one): 12 pt, blue, at most 3 lines.
    static MyText* signedFileName(const MultidocDocument& document);
    // The displayed name of a document.
    static QString displayedName(const MultidocDocument& document);
    // A row of the remove icon (red with an action, grey without) and the name on one line. A grey icon's
    // tooltip is the translation of `greyedKey`, which says why.
    static QWidget* tabFileNameFirstPage(
        const QString& name, const IconGlyph& icon, std::function<void()> action,
        const QString& greyedKey = QStringLiteral("cmd.omni.tab.documents.remove.dis"));
    // Why the signatures of a document could not be read ("PDF.PASSWORD", "PDF.READ"), as shown in the
    // field lists.
    static QString analysisFailureText(const QString& code);
    // The remove icon's glyph.
    static IconGlyph removeGlyph();

private:
    TabsComponent() = default;
};

}  // namespace velmora::standalone
