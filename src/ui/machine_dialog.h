#pragma once

#include <QDialog>
#include <vector>

#include "ui/machine_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orvalia {

// The Settings menu's dialog for the machine: the profile and the numbers of the cut, each
// with its unit, the ones the profile's kind of machine does not use disabled. OK keeps the
// dialog open while a value is wrong or missing, and says which.
class MachineDialog final : public QDialog {
  public:
    MachineDialog(QWidget* parent, const cam::ProfileChoice& choice, const QString& problem,
                  char decimal);

    const cam::ProfileChoice& Choice() const { return choice_; }
    MachineForm Form() const;
    void SetForm(const MachineForm& form);
    // OK: the choice is taken when the fields read back, else the problem shows.
    void Accept();
    QString Problem() const;

  private:
    void ShowKind();

    cam::ProfileChoice choice_;
    QComboBox* profile_ = nullptr;
    std::vector<QLineEdit*> numbers_;  // in the order of cam::ProfileNumbers()
    QCheckBox* inch_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace orvalia
