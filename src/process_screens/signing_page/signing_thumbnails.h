// The thumbnails drawer of the signing page: a card under the title row "v3.command.thumbnail.title" with
// its close button, listing the rendered PDF documents of the stack as collapsed tiles. Expanding a tile
// shows its pages drawn small by the document's viewer, each with its number; tapping a page selects the
// document and shows that page. The drawer follows only the thumbnails panel's status: it is made again
// when a panel state opens it, never on other readings.
#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "process/command_bar/command_item.h"
#include "process_screens/signing_page/panel_title.h"

namespace velmora {
class PdfViewerController;
}

namespace velmora::process {

class SignerState;
class VelmoraDocument;

// One page of a tile: the page drawn to fit 220 high (asked of the viewer the first time the block is
// painted, so only pages scrolled into view are drawn) and its 1-based number under it.
class ThumbnailPage : public QWidget {
    Q_OBJECT
public:
    ThumbnailPage(std::shared_ptr<PdfViewerController> viewer, QString docKey, int page,
                  QWidget* parent = nullptr);
    int page() const { return _page; }
    const QImage& image() const { return _image; }
    bool requested() const { return _requested; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestImage();

    std::shared_ptr<PdfViewerController> _viewer;
    QString _docKey;
    int _page;
    QImage _image;
    bool _requested = false;
};

// One document: its name as a header that expands and collapses the pages below it.
class ThumbnailTile : public QWidget {
    Q_OBJECT
public:
    ThumbnailTile(const VelmoraDocument& document, QWidget* parent = nullptr);
    const QString& docKey() const { return _docKey; }
    // The document key and its viewer: a document shown by a new viewer (after signing) gets a new tile.
    static QString listKeyOf(const VelmoraDocument& document);
    QString listKey() const;
    QWidget* header() const { return _header; }
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QList<ThumbnailPage*> pages() const;

private:
    std::shared_ptr<PdfViewerController> _viewer;
    QString _docKey;
    QWidget* _header;
    QWidget* _arrow;
    QWidget* _pages = nullptr;
    bool _expanded = false;
};

class SigningThumbnails : public QWidget {
    Q_OBJECT
public:
    explicit SigningThumbnails(QWidget* parent = nullptr);

    // Acts on panel states only (and on any state that finds the panel's status changed, since a later
    // state of the same turn can carry the panel state's news): open, the list of tiles is made again
    // when the documents it lists changed; closed, nothing is drawn and the pointer passes through.
    void applyState(const SignerState& state);

    const CommandItem& titleItem() const { return _title.item(); }
    QWidget* card() const { return _card; }
    const QList<ThumbnailTile*>& tiles() const { return _tiles; }

private:
    void rebuildList();

    PanelTitle _title;
    QWidget* _card;
    QVBoxLayout* _column;
    QScrollArea* _scroll;
    QWidget* _listBox;
    QVBoxLayout* _list;
    QList<ThumbnailTile*> _tiles;
    QStringList _listedKeys;
    bool _shown = false;
};

}  // namespace velmora::process
