// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every dialog and message box of the window goes through this interface, so
// tests can answer them (a scripted implementation) while the program uses
// the system's boxes and file dialogs (QtDialogs).

#include <QColor>
#include <QString>
#include <QUrl>

class QWidget;

namespace brovik {

enum class Answer { Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal question boxes.
    virtual Answer askYesNoCancel(const QString& title, const QString& text) = 0;
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // Modal message boxes.
    virtual void showError(const QString& title, const QString& text) = 0;
    virtual void showInfo(const QString& title, const QString& text) = 0;

    // File dialogs; an empty text when cancelled. filter as "Brovik file (*.Brovik)".
    virtual QString openFileName(const QString& title, const QString& startDir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& startDir, const QString& filter) = 0;
    virtual QString folderName(const QString& title, const QString& startDir) = 0;
    // Colour chooser; an invalid colour when cancelled.
    virtual QColor chooseColor(const QColor& initial, const QString& title) = 0;

    // Shows a page in the system's web browser; false when none could be started.
    virtual bool openInBrowser(const QUrl& url) = 0;
};

// The system's boxes and dialogs, modal over the given window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* window) : window_(window) {}
    Answer askYesNoCancel(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void showError(const QString& title, const QString& text) override;
    void showInfo(const QString& title, const QString& text) override;
    QString openFileName(const QString& title, const QString& startDir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& startDir, const QString& filter) override;
    QString folderName(const QString& title, const QString& startDir) override;
    QColor chooseColor(const QColor& initial, const QString& title) override;
    bool openInBrowser(const QUrl& url) override;

private:
    QWidget* window_;
};

}  // namespace brovik
