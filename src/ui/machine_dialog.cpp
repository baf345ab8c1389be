/*
 * Turns a machine choice into editable fields and back. The constructor makes one line edit for
 * each entry of cam::ProfileNumbers() and fills them through SetForm; Form gathers the widgets'
 * texts, and Accept hands these to ReadForm, which decides whether choice_ changes. The edits in
 * numbers_ are matched to their keys by position alone, so Form, SetForm and ShowKind rely on
 * ProfileNumbers() giving the same entries in the same order at each call.
 */
#include "ui/machine_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

#include "cam/machine/profile_file.h"

namespace orvalia {

namespace {

QString QText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MachineDialog::MachineDialog(QWidget* parent, const cam::ProfileChoice& choice,
                             const QString& problem, char decimal)
    : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Machine"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);

    profile_ = new QComboBox(this);
    profile_->setObjectName(QStringLiteral("profile"));
    for (const std::string_view name : cam::BuiltInProfileNames()) {
        profile_->addItem(QText(name));
        profile_->setItemData(profile_->count() - 1, QText(cam::BuiltInProfileSummary(name)),
                              Qt::ToolTipRole);
    }
    // findText gives -1 for a name that is not listed. A profile that is not built in gets an
    // entry of its own, since a combo box that is not editable ignores setCurrentText for a text
    // it lacks.
    if (profile_->findText(QText(choice.profile)) < 0) profile_->addItem(QText(choice.profile));
    fields->addRow(QStringLiteral("Profile"), profile_);

    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        auto* row = new QHBoxLayout;
        auto* box = new QLineEdit(this);
        box->setObjectName(QText(number.key));
        row->addWidget(box);
        row->addWidget(new QLabel(QText(number.unit), this));
        fields->addRow(QText(number.label), row);
        numbers_.push_back(box);
    }
    inch_ = new QCheckBox(QStringLiteral("Inch program (G20)"), this);
    inch_->setObjectName(QStringLiteral("inch"));
    fields->addRow(QString(), inch_);

    problem_ = new QLabel(problem, this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    // The message can quote what the user typed, so markup in it must show as typed and not be
    // rendered.
    problem_->setTextFormat(Qt::PlainText);
    QPalette red = problem_->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    problem_->setPalette(red);
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(profile_, &QComboBox::currentTextChanged, this, [this] { ShowKind(); });

    // Comes last: SetForm writes to the profile box, the edits and the check box, so all must
    // exist by now.
    SetForm(FormOf(choice, decimal));
}

// Disabled edits are read too, so a number greyed out for the chosen profile still reaches
// ReadForm.
MachineForm MachineDialog::Form() const {
    MachineForm form{profile_->currentText().toStdString(), {}, inch_->isChecked()};
    const auto numbers = cam::ProfileNumbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        form.numbers[std::string(numbers[i].key)] = numbers_[i]->text().toStdString();
    }
    return form;
}

void MachineDialog::SetForm(const MachineForm& form) {
    const QString name = QText(form.profile);
    if (profile_->findText(name) < 0) profile_->addItem(name);
    profile_->setCurrentText(name);
    const auto numbers = cam::ProfileNumbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto text = form.numbers.find(std::string(numbers[i].key));
        // A key the form lacks empties its edit, so no text of an earlier form stays behind.
        numbers_[i]->setText(text == form.numbers.end() ? QString() : QText(text->second));
    }
    inch_->setChecked(form.inch);
    // Called directly because currentTextChanged stays silent when the name was selected already.
    ShowKind();
}

void MachineDialog::ShowKind() {
    // The numbers a kind of machine has no use for are greyed out, the ones it needs marked.
    std::optional<cam::MachineKind> kind;
    // When the lookup throws, kind stays empty: the loop then enables all the edits and marks none
    // as needed.
    try {
        kind = cam::FindProfile(profile_->currentText().toStdString()).kind;
    } catch (const std::exception&) {
    }
    const auto numbers = cam::ProfileNumbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const bool used = !kind || cam::UsesNumber(*kind, numbers[i].key);
        const bool needed = kind && cam::NeedsNumber(*kind, numbers[i].key);
        numbers_[i]->setEnabled(used);
        // A placeholder shows only in an empty edit, so the mark goes once something is typed.
        numbers_[i]->setPlaceholderText(needed ? QStringLiteral("needed") : QString());
    }
}

void MachineDialog::Accept() {
    const std::string problem = ReadForm(Form(), choice_);
    // Set on success as well, which wipes the message of a failed attempt.
    problem_->setText(QText(problem));
    if (problem.empty()) accept();
}

QString MachineDialog::Problem() const {
    return problem_->text();
}

}  // namespace orvalia
