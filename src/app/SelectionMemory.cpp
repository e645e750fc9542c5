// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectionMemory.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "text/Json.h"

namespace brovik {
namespace {

std::unique_ptr<QSettings> openStore(const QString& storeFile) {
    if (storeFile.isEmpty())
        return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Brovik"), QStringLiteral("Brovik"));
    return std::make_unique<QSettings>(storeFile, QSettings::IniFormat);
}

// One key per project file: a hash of its canonical path, so that the same
// file reached by another relative path or a link finds its entry.
QString keyOf(const QString& projectFile) {
    // Qt gives an empty canonical path for a file that does not exist; the absolute path then
    // keeps such files from all sharing one key.
    QString canonical = QFileInfo(projectFile).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QFileInfo(projectFile).absoluteFilePath();
    // The hex digest holds no slashes, which QSettings would read as nested groups.
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("selection/") + QString::fromLatin1(hash);
}

}  // namespace

SelectionMemory::SelectionMemory(QString storeFile) : storeFile_(std::move(storeFile)) {}

void SelectionMemory::remember(const QString& projectFile, const TagPath& path) const {
    // An empty selection is skipped, so it does not overwrite the node remembered earlier.
    if (projectFile.isEmpty() || path.empty()) return;
    List keys;
    for (const PathKey& key : path) {
        // Text and integer keys keep their types in the JSON list, so the text "3" and the number
        // 3 come back as different keys.
        if (const auto* text = std::get_if<std::string>(&key)) keys.emplace_back(*text);
        else keys.emplace_back(std::get<std::int64_t>(key));
    }
    // The store is a temporary: its destruction at the end of this statement writes the value out.
    openStore(storeFile_)->setValue(keyOf(projectFile), QString::fromStdString(toJson(Value(std::move(keys)))));
}

std::optional<TagPath> SelectionMemory::recall(const QString& projectFile) const {
    if (projectFile.isEmpty()) return std::nullopt;
    const QString text = openStore(storeFile_)->value(keyOf(projectFile)).toString();
    if (text.isEmpty()) return std::nullopt;
    try {
        const Value keys = parseJson(text.toStdString());
        // An empty list counts as no memory, so a returned path always has at least one key.
        if (!keys.isList() || keys.asList().empty()) return std::nullopt;
        TagPath path;
        for (const Value& key : keys.asList()) {
            if (key.isText()) path.emplace_back(key.asText());
            else if (key.isInt()) path.emplace_back(key.asInt());
            else return std::nullopt;
        }
        return path;
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged entry is forgotten, not an error
    }
}

// Takes the first fan in stored order, passing over runs and families that have none. The path is
// built leaf first: fan "A" in family "F" of run "R" gives {A, F, R, "Processed Data"}. With no
// processed fan the path is empty.
TagPath firstProcessedFan(const Value& root) {
    const Value* processed = root.isMap() ? root.asMap().find("Processed Data") : nullptr;
    if (!processed) return {};
    for (const MapEntry* run : childEntries(*processed))
        for (const MapEntry* family : childEntries(run->value))
            for (const MapEntry* fan : childEntries(family->value))
                return TagPath{fan->key, family->key, run->key, std::string("Processed Data")};
    return {};
}

}  // namespace brovik
