/*
 * Builds the Settings menu and keeps its check marks in step with the settings held here. A picked
 * item sends an edit through Change, which applies it to a copy, stores that, refreshes the marks
 * in ShowState and then hands the settings to the callback. Show takes settings from outside along
 * the same path but without the callback. ShowState uses the actions the constructor makes, so it
 * has to run after they exist.
 */
#include "ui/settings_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

#include "cam/machine/profile_file.h"

namespace orvalia {

namespace {
QString QText(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

SettingsMenu::SettingsMenu(QMenu& menu, const CamSettings& settings, Questions questions,
                           std::function<void(const CamSettings&)> changed)
    : menu_(menu),
      settings_(settings),
      questions_(std::move(questions)),
      changed_(std::move(changed)) {
    wholeDrawing_ = menu_.addAction(QStringLiteral("Read the whole drawing (modern DXF)"));
    wholeDrawing_->setObjectName(QStringLiteral("whole_drawing"));
    wholeDrawing_->setCheckable(true);
    wholeDrawing_->setToolTip(
        QStringLiteral("LWPOLYLINE, blocks, units, extrusion and hidden layers as CAD programs "
                       "write them today; off: the drawing read as the form always read it"));
    // toggled also fires when code calls setChecked, unlike the triggered signal used for the
    // other items, so ShowState has to block it or it would re-enter Change.
    QObject::connect(wholeDrawing_, &QAction::toggled, &menu_, [this](bool on) {
        Change([on](CamSettings& s) {
            s.mode = on ? CamSettings::Mode::Cam : CamSettings::Mode::Exact;
        });
    });

    // The machine the program is for: how the whole drawing's program is written.
    profiles_ = menu_.addMenu(QStringLiteral("Machine &profile"));
    profiles_->setObjectName(QStringLiteral("profiles"));
    profileGroup_ = new QActionGroup(profiles_);
    for (const std::string_view name : cam::BuiltInProfileNames()) {
        AddProfileItem(QText(name), QText(cam::BuiltInProfileSummary(name)));
    }
    profiles_->addSeparator();
    profileFile_ = profiles_->addAction(QStringLiteral("Profile &file\u2026"));
    QObject::connect(profileFile_, &QAction::triggered, &menu_, [this] {
        if (!questions_.profileFile) return;
        const std::optional<QString> path = questions_.profileFile();
        // A cancelled question leaves the settings, and so the marks, as they were.
        if (!path) return;
        Change([&](CamSettings& s) { s.machine.profile = path->toStdString(); });
    });
    // The toolpath: the order of the cuts and the sense of closed contours.
    toolpath_ = menu_.addMenu(QStringLiteral("&Toolpath"));
    toolpath_->setObjectName(QStringLiteral("toolpath"));
    orders_ = AddChoices<cam::Order>(QStringLiteral("Order"), cam::OrderChoices(),
                                     [](CamSettings& s, cam::Order v) { s.plan.order = v; });
    toolpath_->addSeparator();
    directions_ =
        AddChoices<cam::Direction>(QStringLiteral("Direction"), cam::DirectionChoices(),
                                   [](CamSettings& s, cam::Direction v) { s.plan.direction = v; });

    numbers_ = menu_.addAction(QStringLiteral("Machine &numbers\u2026"));
    numbers_->setObjectName(QStringLiteral("machine_numbers"));
    QObject::connect(numbers_, &QAction::triggered, &menu_, [this] {
        if (!questions_.machine) return;
        const std::optional<cam::ProfileChoice> choice = questions_.machine(settings_.machine);
        // The answer replaces the whole machine choice, profile included, so the profile mark can
        // move as well.
        if (choice) Change([&](CamSettings& s) { s.machine = *choice; });
    });
    ShowState();
}

QAction* SettingsMenu::AddProfileItem(const QString& name, const QString& tip) {
    QAction* item = new QAction(name, profiles_);
    item->setCheckable(true);
    item->setToolTip(tip);
    item->setStatusTip(tip);
    item->setData(name);
    profileGroup_->addAction(item);
    // While the constructor adds the built-in profiles, profileFile_ is still null and
    // insertAction appends. Later the chosen file's item lands between the separator and the
    // "Profile file" entry.
    profiles_->insertAction(profileFile_, item);
    QObject::connect(item, &QAction::triggered, &menu_, [this, item] {
        // The name is read from the item at the time of the click, because ShowState gives the
        // file item new data when another file is chosen; a captured name would go stale.
        const std::string chosen = item->data().toString().toStdString();
        Change([&](CamSettings& s) { s.machine.profile = chosen; });
    });
    return item;
}

template <class Value>
QActionGroup* SettingsMenu::AddChoices(const QString& title,
                                       std::span<const cam::Choice<Value>> choices,
                                       void (*set)(CamSettings&, Value)) {
    toolpath_->addSection(title);
    auto* group = new QActionGroup(toolpath_);
    for (const cam::Choice<Value>& choice : choices) {
        QAction* item = toolpath_->addAction(QText(choice.label));
        item->setCheckable(true);
        item->setData(QText(choice.key));
        group->addAction(item);
        const Value value = choice.value;
        // The setter and value are captured by copy, as the handler outlives this loop.
        QObject::connect(item, &QAction::triggered, &menu_,
                         [this, set, value] { Change([&](CamSettings& s) { set(s, value); }); });
    }
    return group;
}

std::vector<QAction*> SettingsMenu::OrderItems() const {
    const QList<QAction*> items = orders_->actions();
    return {items.begin(), items.end()};
}

std::vector<QAction*> SettingsMenu::DirectionItems() const {
    const QList<QAction*> items = directions_->actions();
    return {items.begin(), items.end()};
}

std::vector<QAction*> SettingsMenu::ProfileItems() const {
    std::vector<QAction*> items;
    // The group lists items in the order they were added, which puts the profile file after the
    // built-in ones.
    for (QAction* item : profileGroup_->actions()) items.push_back(item);
    return items;
}

void SettingsMenu::Show(const CamSettings& settings) {
    settings_ = settings;
    ShowState();
}

void SettingsMenu::Change(const std::function<void(CamSettings&)>& edit) {
    CamSettings next = settings_;
    edit(next);
    settings_ = next;
    ShowState();
    // Called last, so the callback finds the stored settings and the menu already agreeing. It
    // also runs when the edit changed nothing, such as picking the checked item again.
    if (changed_) changed_(settings_);
}

void SettingsMenu::ShowState() {
    const bool cam = settings_.mode == CamSettings::Mode::Cam;
    // Without the blocker, setChecked would emit toggled and start another Change from inside this
    // refresh.
    const QSignalBlocker quiet(wholeDrawing_);
    wholeDrawing_->setChecked(cam);
    // The profile matters on the whole drawing's road only.
    profiles_->setEnabled(cam);
    numbers_->setEnabled(cam);
    toolpath_->setEnabled(cam);
    const QString order = QText(cam::KeyOf(settings_.plan.order));
    for (QAction* item : orders_->actions()) {
        const QSignalBlocker quietItem(item);
        // Each item is set both ways, since with its signals blocked it cannot make the group
        // uncheck the others.
        item->setChecked(item->data().toString() == order);
    }
    const QString direction = QText(cam::KeyOf(settings_.plan.direction));
    for (QAction* item : directions_->actions()) {
        const QSignalBlocker quietItem(item);
        item->setChecked(item->data().toString() == direction);
    }
    const QString chosen = QText(settings_.machine.profile);
    if (cam::NamesProfileFile(settings_.machine.profile)) {
        // One item serves whichever file is chosen: the first creates it, later ones relabel it.
        // For "/cnc/mill.cfg" it reads "mill.cfg" while its data keeps the full path. Going back
        // to a built-in profile leaves it in the menu, so the file can be picked again.
        if (!fileItem_) fileItem_ = AddProfileItem(chosen, chosen);
        fileItem_->setText(QFileInfo(chosen).fileName());
        fileItem_->setData(chosen);
        fileItem_->setToolTip(chosen);
    }
    // Runs after the file item is set up, so that item is matched too. The comparison uses the
    // data, not the label, so files of the same name in different folders stay distinct; a profile
    // matching no item leaves them all unchecked.
    for (QAction* item : profileGroup_->actions()) {
        const QSignalBlocker quietItem(item);
        item->setChecked(item->data().toString() == chosen);
    }
}

}  // namespace orvalia
