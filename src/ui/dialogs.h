#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string_view>

#include "cam/machine/profile.h"

class QMessageBox;
class QWidget;

namespace orvalia {

// The window's modal dialogs, behind an interface so that tests answer them without blocking.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The open-file dialog, starting in `folder` (empty: the current folder) with the first of
    // `filters` selected. Returns the chosen path, or nullopt when the user cancels.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const QString& folder,
                                              const QStringList& filters) = 0;
    // A message box: the text and one OK button. Returns when it is closed.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The Help menu's About box; a message box unless the toolkit has a better one.
    virtual void ShowAbout(QWidget* parent, const QString& /*title*/, const QString& text) {
        ShowMessage(parent, text);
    }
    // The machine dialog, showing `problem` (empty: none) over `current`. Returns the choice
    // made, or nullopt when the user cancels.
    virtual std::optional<cam::ProfileChoice> ChooseMachine(QWidget* parent,
                                                            const cam::ProfileChoice& current,
                                                            const QString& problem, char decimal);
};

// The toolkit's own dialogs.
std::unique_ptr<Dialogs> CreateQtDialogs();

// The filter list "description|pattern|description|pattern..." as the file dialog takes it:
// one "description (patterns)" entry per pair. "*.*" matches every file, also one without a
// dot in its name. A description without its pattern is left out.
QStringList FileDialogFilters(std::string_view list);

// The message box that ShowMessage shows: plain text, one OK button, no title of its own.
std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* parent, const QString& text);

}  // namespace orvalia
