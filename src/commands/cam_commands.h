#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/cam_settings.h"
#include "dxf/session.h"

namespace orvalia {

// What the cam road read and left out, for the batch command's JSON and the window's status.
struct CamReport {
    std::string acadver;
    int unitsCode = 0;
    std::string units = "unitless";  // of $INSUNITS
    double toMillimetres = 1;
    bool hasMeasurement = false;
    int measurement = 0;
    std::map<std::string, std::int64_t> entities;  // by kind read, blocks included
    // kind → reason → count, each block copy counted
    std::map<std::string, std::map<std::string, std::int64_t>> skipped;
    std::int64_t blocksExpanded = 0;
    std::int64_t paths = 0;
    std::int64_t segments = 0;
    std::int64_t curvePieces = 0;           // of the segments, the arcs and lines fitted to curves
    std::vector<std::string> layers;        // the layer table, in file order
    std::vector<std::string> hiddenLayers;  // its frozen and off layers
    bool hasBlocks = false;
    bool hasFaces = false;
    // The program last written: its profile, blocks and run time at the feeds (none without
    // a feed).
    std::string profile;
    std::int64_t programBlocks = 0;
    std::optional<double> runTime;
    // The toolpath of the last program written: contours, cut and rapid lengths, and with
    // the shortest order the holes and how many of them come before their outline.
    std::optional<cam::PlanReport> toolpath;

    // One line: what was left out ("left out: 3 HATCH (not cuttable), ..."), or empty.
    std::string LeftOut() const;
};

// The cam road's Open: reads the whole drawing, flattens it, and sets the extents (the true
// bounding box of the paths, in millimetres), the fitted scale, the text boxes, the buttons
// and the status line as the exact road's Open does. Empty on success, else the failure, with
// "file error" in LabelMessage.
//
// With `isoFailure`, the ISO pass runs in the same reading of the drawing (for the batch command,
// which reads a large drawing once instead of twice): the same program, state, texts and report
// as the Open followed by RunCamPass(CamPass::Iso), provided nothing looks at the canvas (the
// pass draws nothing then) and the boxes stay as the Open fills them. Its outcome, empty or the
// pass's failure, lands in *isoFailure when the Open succeeded.
std::string CamOpenDrawing(Session& session, const std::string& path, const CamSettings& settings,
                           CamReport* report = nullptr, std::string* isoFailure = nullptr);

// The cam road's passes on the drawing named by LabelFileName, each through the whole road:
// plot draws the paths (and texts, points, faces) through the view of the text boxes; ISO
// writes the program through the machine stage and draws what it writes; faces draws the 3D
// faces in three views. Run them through RunCamPass, which handles the buttons and messages
// as RunPass does.
enum class CamPass { Plot, Iso, Faces };
std::string RunCamPass(Session& session, CamPass pass, const CamSettings& settings,
                       CamReport* report = nullptr);

// Why the settings' machine profile cannot write a program (no such profile, a bad profile
// file, a missing feed, depth or power), or empty. The batch command calls it a usage error;
// the window asks for the numbers.
std::string CamProfileProblem(const CamSettings& settings);
// The program's file name when the user names none: OUT.ISO, OUT.ngc, OUT.nc, as the profile
// says (OUT.ISO for a profile that cannot be had).
std::string CamProgramFile(const CamSettings& settings);
// The name of the settings' profile ("grbl-mill", or a profile file's), empty if it cannot be had.
std::string CamProfileName(const CamSettings& settings);

}  // namespace orvalia
