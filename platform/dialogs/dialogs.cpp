/*
 * Sends every message box and file-open dialog either to an installed handler or to a real modal
 * Qt dialog. The handlers live in function-local statics and are checked anew on each call, so one
 * installed before a dialog would open answers in its place. The three message kinds share show(),
 * which builds its box through makeMessageBox. GetOpenFileName turns the Windows filter into Qt's
 * form with qtFilter before showing the dialog.
 */
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vcl {

namespace {

// Function-local static: it is built on first use, so a handler can be installed at any time, even
// before the first dialog.
MessageHandler& messageHandler() {
    static MessageHandler handler;
    return handler;
}

OpenFileHandler& openFileHandler() {
    static OpenFileHandler handler;
    return handler;
}

// When a handler is installed it gets the request, and no box is built or shown.
void show(DialogKind kind, const QString& text) {
    if (messageHandler()) {
        messageHandler()(DialogRequest{kind, text});
        return;
    }
    // The parent may be null when no window is active. exec() blocks until the box is closed, and
    // the box is then deleted here because the caller owns it.
    QMessageBox* box = makeMessageBox(kind, text, QApplication::activeWindow());
    box->exec();
    delete box;
}

}  // namespace

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setOpenFileHandler(OpenFileHandler handler) { openFileHandler() = std::move(handler); }

QMessageBox* makeMessageBox(DialogKind kind, const QString& text, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    const QString title = QApplication::applicationDisplayName();
    // Only Error gets the fixed title "Error". Exception differs from Message only by its critical
    // icon.
    switch (kind) {
    case DialogKind::Error:
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(QStringLiteral("Error"));
        break;
    case DialogKind::Message:
        box->setIcon(QMessageBox::NoIcon);
        box->setWindowTitle(title);
        break;
    case DialogKind::Exception:
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(title);
        break;
    }
    return box;
}

void MessageDlgError(const QString& text) { show(DialogKind::Error, text); }
void ShowMessage(const QString& text) { show(DialogKind::Message, text); }
void ShowException(const QString& text) { show(DialogKind::Exception, text); }

QString qtFilter(const QString& windowsFilter) {
    // Example: "Text|*.txt;*.log|All|*" splits into four parts and yields "Text (*.txt *.log);;All
    // (*)". A trailing name without patterns is dropped by the i + 1 < size test.
    const QStringList parts = windowsFilter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        entries << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return entries.join(QStringLiteral(";;"));
}

QString GetOpenFileName(QWidget* parent, const QString& filter) {
    if (openFileHandler()) return openFileHandler()(filter);
    // Like the platform's open dialog, a typed name need not exist: the
    // caller checks the file.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qtFilter(filter));
    // The name of a filter already shows its patterns, as the platform's
    // dialog shows it: Qt must not repeat them after it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // A cancelled dialog, or one with no selection, gives an empty text, as a handler does.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace vcl
