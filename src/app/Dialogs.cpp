// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace brovik {

// Yes is the default button, so Enter accepts. Closing the box or pressing Escape counts as Cancel
// in Qt, which the last return covers.
Answer QtDialogs::askYesNoCancel(const QString& title, const QString& text) {
    const auto button = QMessageBox::question(window_, title, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

// Only an explicit Yes gives true; dismissing the box is the same as No.
bool QtDialogs::askYesNo(const QString& title, const QString& text) {
    return QMessageBox::question(window_, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Blocks until the user dismisses the box, so the caller continues only afterwards.
void QtDialogs::showError(const QString& title, const QString& text) {
    QMessageBox::critical(window_, title, text);
}

void QtDialogs::showInfo(const QString& title, const QString& text) {
    QMessageBox::information(window_, title, text);
}

QString QtDialogs::openFileName(const QString& title, const QString& startDir, const QString& filter) {
    return QFileDialog::getOpenFileName(window_, title, startDir, filter);
}

// The chosen file need not exist yet. Qt's dialog asks by itself before an existing name is
// accepted.
QString QtDialogs::saveFileName(const QString& title, const QString& startDir, const QString& filter) {
    return QFileDialog::getSaveFileName(window_, title, startDir, filter);
}

QString QtDialogs::folderName(const QString& title, const QString& startDir) {
    return QFileDialog::getExistingDirectory(window_, title, startDir);
}

// QColorDialog takes the parent between the colour and the title, unlike the file dialogs.
QColor QtDialogs::chooseColor(const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, window_, title);
}

// True means the system accepted the request, not that the page has loaded.
bool QtDialogs::openInBrowser(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace brovik
