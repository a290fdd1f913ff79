// The brand's assets: compiled into the program as the Qt resource ":/brand/assets/...", and
// overridable one file at a time by the folder named in the environment variable VELMORA_ASSETS_DIR.
// That folder stands for "brand/assets": "brand/assets/data/environment.properties" is taken from
// "$VELMORA_ASSETS_DIR/data/environment.properties" when that file exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/utils/coded_exception.h"

namespace velmora {

class AssetException : public CodedException {
public:
    using CodedException::CodedException;
};

// The bytes of an asset named by its path ("brand/assets/l10n/lang_it.json"). Raises AssetException
// "ASSET.MISSING" when neither the override folder nor the compiled assets hold it, and
// "ASSET.UNREADABLE" when the file exists but cannot be read.
QByteArray readAsset(const QString& path);

// The override folder ("" when VELMORA_ASSETS_DIR is unset or empty).
QString assetOverrideFolder();

// The asset paths ("brand/assets/...") that the override folder replaces, sorted.
QStringList assetOverrides();

}  // namespace velmora
