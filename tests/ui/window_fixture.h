#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/dialogs.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"

namespace orvalia::testing {

// One application for the whole test program, on the offscreen platform unless told otherwise.
class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[9] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The dialogs answered from a script: each open-file dialog takes the next answer (a null
// text, or none left, is a cancel); message boxes are collected.
class FakeDialogs final : public Dialogs {
  public:
    std::optional<QString> ChooseFile(QWidget*, const QString& folder,
                                      const QStringList& filters) override {
        folders.push_back(folder);
        this->filters.push_back(filters);
        if (answers.empty()) return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }

    std::deque<QString> answers;
    std::vector<QString> folders;
    std::vector<QStringList> filters;
    std::vector<QString> messages;
};

// A shown window over real files in a temporary folder; the program goes there too.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<MainWindow>(std::unique_ptr<Dialogs>(dialogs));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Writes a drawing into the temporary folder and returns its path.
    QString Write(const QString& name, const std::string& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString Example(const char* name) { return QStringLiteral(ORVALIA_EXAMPLES "/") + name; }

    // The Open command as the user gives it: the button, then `path` in the dialog.
    void Open(const QString& path) {
        dialogs->answers.push_back(path);
        Click(Button::cmdOpen);
    }
    void Click(Button button) { Widget(button)->click(); }
    // Runs `probe` when the running command lets pending events be handled.
    void WhenEventsAreHandled(std::function<void()> probe) {
        QMetaObject::invokeMethod(qApp, std::move(probe), Qt::QueuedConnection);
    }
    void Cancel() { Open(QString()); }
    void ProgramGoesToTheFolder() {
        window->SetCaption(Label::LabelGFile, folder.filePath("OUT.ISO").toStdString());
    }

    QPushButton* Widget(Button button) const {
        return window->findChild<QPushButton*>(QString::fromUtf8(ControlName(button).data()));
    }
    QLabel* Widget(Label label) const {
        return window->findChild<QLabel*>(QString::fromUtf8(ControlName(label).data()));
    }
    QLineEdit* Widget(TextBox box) const {
        return window->findChild<QLineEdit*>(QString::fromUtf8(ControlName(box).data()));
    }
    std::string Status() const { return window->Caption(Label::LabelMessage); }
    bool Enabled(Button button) const { return Widget(button)->isEnabled(); }

    QTemporaryDir folder;
    FakeDialogs* dialogs = new FakeDialogs;  // owned by the window
    std::unique_ptr<MainWindow> window;
};

inline const BackColour kDefault = std::nullopt;

}  // namespace orvalia::testing
