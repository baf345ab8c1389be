#include "ui/settings_menu.h"

#include <QAction>
#include <QMenu>

namespace orvalia {

SettingsMenu::SettingsMenu(QMenu& menu, const CamSettings& settings,
                           std::function<void(const CamSettings&)> changed)
    : menu_(menu), settings_(settings), changed_(std::move(changed)) {
    wholeDrawing_ = menu_.addAction(QStringLiteral("Read the whole drawing (modern DXF)"));
    wholeDrawing_->setObjectName(QStringLiteral("whole_drawing"));
    wholeDrawing_->setCheckable(true);
    wholeDrawing_->setToolTip(
        QStringLiteral("LWPOLYLINE, blocks, units, extrusion and hidden layers as CAD programs "
                       "write them today; off: the drawing read as the form always read it"));
    QObject::connect(wholeDrawing_, &QAction::toggled, &menu_, [this](bool on) {
        Change([on](CamSettings& s) {
            s.mode = on ? CamSettings::Mode::Cam : CamSettings::Mode::Exact;
        });
    });
    ShowState();
}

void SettingsMenu::Change(const std::function<void(CamSettings&)>& edit) {
    CamSettings next = settings_;
    edit(next);
    settings_ = next;
    ShowState();
    if (changed_) changed_(settings_);
}

void SettingsMenu::ShowState() {
    const bool cam = settings_.mode == CamSettings::Mode::Cam;
    const QSignalBlocker quiet(wholeDrawing_);
    wholeDrawing_->setChecked(cam);
}

}  // namespace orvalia
