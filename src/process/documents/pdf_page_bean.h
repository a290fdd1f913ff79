// One rendered page of a process document under its page key, with the rotation the viewer reported.
#pragma once

#include <QString>
#include <optional>

#include "signatures/embedding/pades_field.h"

namespace velmora::process {

class PdfPageBean {
public:
    static PdfPageBean generic(int docIndex, const QString& docName, int page) {
        return PdfPageBean(buildKey(docIndex, docName, page), page);
    }
    static PdfPageBean real(int docIndex, const QString& docName, int page) {
        return PdfPageBean(buildKey(docIndex, docName, page), page);
    }
    // "<index>-<name>-<page>", the form both interfaces use.
    static QString buildKey(int docIndex, const QString& docName, int page);
    // The page key with its page number replaced.
    static QString changeKey(const QString& pageKey, int page);

    const QString& key() const { return _key; }
    int pageNumber() const { return _pageNumber; }
    // Unset until the viewer overlay meets the page.
    std::optional<PageRotation> rotation() const { return _rotation; }
    void setRotation(PageRotation rotation) { _rotation = rotation; }

private:
    PdfPageBean(QString key, int page) : _key(std::move(key)), _pageNumber(page) {}

    QString _key;
    int _pageNumber;
    std::optional<PageRotation> _rotation;
};

}  // namespace velmora::process
