#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "ui/desktop_window.h"
#include "ui/progress_indicator.h"
#include "view/view_mapping.h"
#include "window_fixture.h"

// Texts in test failures as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orvalia::testing {

// The disk's files, with every drawing opened counted; once `slow` is set, a drawing is read a
// kibibyte at a time with a pause before each read, and `onRead` sees every read.
class TestFiles final : public Files {
  public:
    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<ProgramSink> CreateOutput(const std::string& path) override {
        return disk_.CreateOutput(path);
    }
    void NewDrawing() override { disk_.NewDrawing(); }

    int opened = 0;
    bool slow = false;
    std::chrono::milliseconds pause{10};
    std::function<void()> onRead;

  private:
    DiskFiles disk_;
};

class SlowSource final : public ByteSource {
  public:
    SlowSource(std::string bytes, TestFiles& files) : bytes_(std::move(bytes)), files_(files) {}
    std::size_t Read(char* into, std::size_t size) override {
        std::this_thread::sleep_for(files_.pause);
        if (files_.onRead) files_.onRead();
        const std::size_t n = std::min({size, std::size_t{1024}, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, into);
        at_ += n;
        return n;
    }
    std::optional<std::size_t> SizeHint() const override { return bytes_.size(); }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
    TestFiles& files_;
};

inline std::unique_ptr<ByteSource> TestFiles::OpenInput(const std::string& path) {
    ++opened;
    if (!slow) return disk_.OpenInput(path);
    return std::make_unique<SlowSource>(ReadFile(path), *this);
}

// The dialogs answered from a script, as FakeDialogs answers them, and the machine dialog
// too: each takes the next answer (none left: a cancel) and notes the problem it showed.
class ScriptedDialogs final : public Dialogs {
  public:
    std::optional<QString> ChooseFile(QWidget* parent, const QString& folder,
                                      const QStringList& filters) override {
        return files.ChooseFile(parent, folder, filters);
    }
    void ShowMessage(QWidget* parent, const QString& text) override {
        if (onMessage) onMessage();
        files.ShowMessage(parent, text);
    }
    std::optional<cam::ProfileChoice> ChooseMachine(QWidget*, const cam::ProfileChoice& current,
                                                    const QString& problem, char) override {
        machineShown.push_back({current, problem});
        if (machine.empty()) return std::nullopt;
        const std::optional<cam::ProfileChoice> answer = machine.front();
        machine.pop_front();
        return answer;
    }

    FakeDialogs files;  // the open-file dialog and the message boxes
    std::deque<QString>& answers = files.answers;
    std::vector<QString>& messages = files.messages;
    std::function<void()> onMessage;  // when a message box would show
    std::deque<std::optional<cam::ProfileChoice>> machine;
    std::vector<std::pair<cam::ProfileChoice, QString>> machineShown;
};

// The settings of a run that forgets them: QSettings in a temporary folder.
class TemporarySettings {
  public:
    TemporarySettings() {
        QCoreApplication::setOrganizationName(QStringLiteral("orvalia-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("orvalia-tests"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
        QSettings().clear();
    }

  private:
    QTemporaryDir folder_;
};

// The whole window, menus and status bar around the form, over real files in a temporary
// folder and settings that go with the test.
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Start();
    }

    // A new window, as at a new start of the program.
    void Start() {
        dialogs = new ScriptedDialogs;
        files = new TestFiles;
        shell = std::make_unique<DesktopWindow>(std::unique_ptr<Dialogs>(dialogs),
                                                std::unique_ptr<Files>(files));
        shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    }
    MainWindow& Form() { return shell->Form(); }

    QString Write(const QString& name, const std::string& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString Example(const char* name) { return QStringLiteral(ORVALIA_EXAMPLES "/") + name; }
    void Open(const QString& path) {
        dialogs->answers.push_back(path);
        Click(Button::cmdOpen);
    }
    void Click(Button button) { Widget(button)->click(); }
    QPushButton* Widget(Button button) {
        return Form().findChild<QPushButton*>(QString::fromUtf8(ControlName(button).data()));
    }
    QLineEdit* Widget(TextBox box) {
        return Form().findChild<QLineEdit*>(QString::fromUtf8(ControlName(box).data()));
    }
    QWidget* Picture() { return Form().findChild<QWidget*>(QStringLiteral("Picture1")); }

    // Where the picture shows a drawing point now, in its pixels.
    QPointF PixelOf(DrawingPoint point) {
        const Main& state = Form().State();
        const double x = ScreenX(state, point.x);
        const double y = ScreenY(state, Form().Picture(), point.y);
        return {x * Picture()->logicalDpiX() / 1440, y * Picture()->logicalDpiY() / 1440};
    }
    void Wheel(QPointF at, int eighths) {
        QWheelEvent wheel(at, Picture()->mapToGlobal(at), QPoint(), QPoint(0, eighths),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Picture(), &wheel);
    }

    TemporarySettings settings;
    QTemporaryDir folder;
    ScriptedDialogs* dialogs = nullptr;  // owned by the window
    TestFiles* files = nullptr;          // owned by the window
    std::unique_ptr<DesktopWindow> shell;
};

}  // namespace orvalia::testing
