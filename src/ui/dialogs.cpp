/*
 * Implements the Dialogs interface with Qt's modal dialogs, each of which blocks until the user
 * answers. Cancelling gives nullopt. The two free helpers prepare what the dialogs need: filter
 * strings in Qt's form and a plain message box.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "ui/machine_dialog.h"

namespace orvalia {

namespace {

class QtDialogs final : public Dialogs {
  public:
    std::optional<QString> ChooseFile(QWidget* parent, const QString& folder,
                                      const QStringList& filters) override {
        // value(0) gives an empty string for an empty filter list, where indexing would be out of
        // range.
        QString selected = filters.value(0);
        const QString path = QFileDialog::getOpenFileName(
            parent, QFileDialog::tr("Open"), folder, filters.join(QStringLiteral(";;")), &selected);
        if (path.isEmpty()) return std::nullopt;
        return path;
    }

    void ShowMessage(QWidget* parent, const QString& text) override {
        // The temporary box lives until the end of the full statement, so it outlasts exec() and
        // is deleted right after.
        CreateMessageBox(parent, text)->exec();
    }

    void ShowAbout(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::about(parent, title, text);
    }
};

}  // namespace

std::optional<cam::ProfileChoice> Dialogs::ChooseMachine(QWidget* parent,
                                                         const cam::ProfileChoice& current,
                                                         const QString& problem, char decimal) {
    MachineDialog dialog(parent, current, problem, decimal);
    // The choice is read only after acceptance; edits in a cancelled dialog are dropped with it.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

std::unique_ptr<Dialogs> CreateQtDialogs() {
    return std::make_unique<QtDialogs>();
}

// "DXF Files(*.dxf)|*.dxf" becomes "DXF Files (*.dxf)", and "All Files (*.*)|*.*" becomes "All
// Files (*)".
QStringList FileDialogFilters(std::string_view list) {
    const QStringList parts =
        QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())).split(u'|');
    // The description may carry its patterns in brackets already; the file dialog reads the
    // patterns from the brackets, so they are given once, from the pattern part.
    static const QRegularExpression bracketed(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList filters;
    // Stops unless a whole pair is left: with three parts, i = 0 is used and i = 2 fails, as 3 < 3
    // is false.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(bracketed);
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            // Patterns may have spaces after the semicolon: "*.dxf; *.txt" ends up as "*.dxf
            // *.txt".
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
        }
        filters << description.trimmed() + QStringLiteral(" (") + patterns.join(u' ') +
                       QStringLiteral(")");
    }
    return filters;
}

std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok,
                                             parent);
    // Left to itself, Qt would guess the format and could render a message that looks like HTML as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

}  // namespace orvalia
